#!/usr/bin/env bash
# The player as other programs take it: a player-only build (no GL, GLU, FreeType or fontconfig
# looked for) installed into a temporary prefix, the exported names checked to carry the
# library's prefix, then a C host built through pkg-config and a C++ host through
# find_package, each run on a writer-made module; and the shared library beside the static one.
#   bash tests/install/install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
BUILD=$(cd "$1" && pwd)
SOURCE=$(cd "$2" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "${WORK}"' EXIT
PREFIX="${WORK}/prefix"

fail()
{
    echo "FAIL: $*" >&2
    exit 1
}

# Every name a library gives other programs is the library's own: tolv_... in C, tolv:: in
# C++ (with the compiler's guard variables and type information for them).
check_exports()
{
    local names=$1 what=$2 foreign
    foreign=$(c++filt <"${names}" | grep -v -E \
        '^(tolv_|tolv::|(guard variable|typeinfo|typeinfo name|vtable) for tolv::)' || true)
    [ -z "${foreign}" ] || fail "${what} exports names not its own: ${foreign}"
    [ -s "${names}" ] || fail "${what} exports nothing"
}

"${BUILD}/tests/xm_fixture" "${WORK}/song.xm"

cmake -S "${SOURCE}" -B "${WORK}/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTOLV_PLAYER_ONLY=ON -DCMAKE_INSTALL_PREFIX="${PREFIX}" >"${WORK}/configure.log" ||
    fail "player-only configure: $(tail -5 "${WORK}/configure.log")"
if grep -q -E '^(GLU|FREETYPE|FONTCONFIG)_|^OPENGL_' "${WORK}/build/CMakeCache.txt"; then
    fail "a player-only build looked for GL, GLU, FreeType or fontconfig"
fi
cmake --build "${WORK}/build" -j "$(nproc)" >"${WORK}/build.log" ||
    fail "player-only build: $(grep -m 5 -E 'error|Error' "${WORK}/build.log")"
cmake --install "${WORK}/build" >/dev/null

for f in lib/libtolvarinesk.a include/tolvarinesk.h lib/pkgconfig/tolvarinesk.pc \
    lib/cmake/Tolvarinesk/TolvarineskConfig.cmake bin/xmrender bin/xmdump; do
    [ -e "${PREFIX}/${f}" ] || fail "cmake --install put no ${f}"
done

# Defined names of default visibility, global or weak (hidden ones never leave the library).
readelf -W -s "${PREFIX}/lib/libtolvarinesk.a" |
    awk '$5 ~ /GLOBAL|WEAK/ && $6 == "DEFAULT" && $7 != "UND" && $8 != "" { print $8 }' |
    sort -u >"${WORK}/static-names"
check_exports "${WORK}/static-names" libtolvarinesk.a

# The C host, C99 with every warning an error, through pkg-config.
export PKG_CONFIG_PATH="${PREFIX}/lib/pkgconfig"
# shellcheck disable=SC2046  # pkg-config's words are separate arguments
cc -std=c99 -Wall -Wextra -pedantic -Werror "${SOURCE}/tests/install/host.c" \
    $(pkg-config --cflags --libs tolvarinesk) -o "${WORK}/host" || fail "the C host does not build"
"${WORK}/host" "${WORK}/song.xm" || fail "the C host failed"

# The C++ host, through the CMake package.
cmake -S "${SOURCE}/tests/install" -B "${WORK}/host-build" -G Ninja \
    -DCMAKE_PREFIX_PATH="${PREFIX}" >"${WORK}/host-configure.log" ||
    fail "find_package(Tolvarinesk): $(tail -5 "${WORK}/host-configure.log")"
cmake --build "${WORK}/host-build" >/dev/null || fail "the C++ host does not build"
"${WORK}/host-build/host_cpp" "${WORK}/song.xm" || fail "the C++ host failed"

# The shared library: the same C host against it, and only its own names in its dynamic table.
cmake -S "${SOURCE}" -B "${WORK}/shared" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTOLV_PLAYER_ONLY=ON -DTOLV_SHARED=ON >/dev/null
cmake --build "${WORK}/shared" --target tolv_player -j "$(nproc)" >/dev/null ||
    fail "the shared library does not build"
nm -D --defined-only "${WORK}/shared/player/libtolvarinesk.so" | awk '{ print $3 }' |
    sort -u >"${WORK}/shared-names"
check_exports "${WORK}/shared-names" libtolvarinesk.so
cc -std=c99 -Wall -Werror -I"${SOURCE}/player" "${SOURCE}/tests/install/host.c" \
    -L"${WORK}/shared/player" -ltolvarinesk -o "${WORK}/host-shared"
LD_LIBRARY_PATH="${WORK}/shared/player" "${WORK}/host-shared" "${WORK}/song.xm" ||
    fail "the C host failed on the shared library"
echo "installed, checked and used from C and C++"
