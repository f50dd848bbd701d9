#!/usr/bin/env bash
# The player library as a Windows program takes it: the build's install gives tolvarinesk.dll
# with its import library and the same headers and pkg-config file; the DLL exports the C
# interface alone and needs no DLL beyond Windows' own. A C host cross-built against the
# installed prefix alone, through pkg-config, renders data/song.xm under Wine by either rule set
# into the same bytes as the same host on the Linux library.
set -euo pipefail
source "$(dirname "$0")/common.bash"
trap cleanup EXIT
LINUX_RENDER=${LINUX_BUILD}/tests/c_render
[ -x "${LINUX_RENDER}" ] || fail "no ${LINUX_RENDER}: build the release preset first"
# The build's own cross tools.
OBJDUMP=$(sed -n 's/^CMAKE_OBJDUMP:FILEPATH=//p' "${BUILD_DIR}/CMakeCache.txt")
CC=${OBJDUMP%-objdump}-gcc
[ -x "${CC}" ] || fail "no cross compiler beside ${OBJDUMP}"
PREFIX=${WORK}/prefix

cmake --install "${BUILD_DIR}" --prefix "${PREFIX}" >/dev/null || fail "cmake --install failed"
for f in bin/tolvarinesk.dll lib/libtolvarinesk.dll.a include/tolvarinesk.h \
    include/tolvarinesk_version.h lib/pkgconfig/tolvarinesk.pc \
    lib/cmake/Tolvarinesk/TolvarineskSharedTargets.cmake; do
    [ -e "${PREFIX}/${f}" ] || fail "cmake --install put no ${f}"
done
cmp -s "${PREFIX}/include/tolvarinesk.h" "${SOURCE_DIR}/player/tolvarinesk.h" ||
    fail "the installed header is not the library's own"

# The DLL's export table: exactly the calls the header declares.
sed -n -E 's/^TOLV_API .*[^a-z0-9_](tolv_[a-z0-9_]+)\(.*/\1/p' \
    "${SOURCE_DIR}/player/tolvarinesk.h" | sort >"${WORK}/declared"
"${OBJDUMP}" -p "${PREFIX}/bin/tolvarinesk.dll" >"${WORK}/dll-headers"
sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' "${WORK}/dll-headers" |
    sed -n -E 's/^\s*\[ *[0-9]+\] (.*)$/\1/p' | sort >"${WORK}/exported"
diff -u "${WORK}/declared" "${WORK}/exported" || fail "the DLL exports other names than the calls"
# Only Windows' own DLLs: the C and C++ runtimes are linked in.
foreign=$(sed -n 's/^\s*DLL Name: //p' "${WORK}/dll-headers" |
    grep -v -i -x -E 'kernel32\.dll|msvcrt\.dll|winmm\.dll|user32\.dll|advapi32\.dll' || true)
[ -z "${foreign}" ] || fail "the DLL needs DLLs Windows does not have: ${foreign}"

export PKG_CONFIG_LIBDIR="${PREFIX}/lib/pkgconfig"
# shellcheck disable=SC2046  # pkg-config's words are separate arguments
"${CC}" -std=c99 -Wall -Wextra -pedantic -Werror "${SOURCE_DIR}/tests/install/render.c" \
    $(pkg-config --cflags --libs tolvarinesk) -o "${PREFIX}/bin/render.exe" ||
    fail "the C host does not build against the installed DLL"
"${OBJDUMP}" -p "${PREFIX}/bin/render.exe" >"${WORK}/host-headers"
grep -q -i 'DLL Name: tolvarinesk\.dll' "${WORK}/host-headers" ||
    fail "the C host does not load tolvarinesk.dll"

for rules in ft2 native; do
    "${SOURCE_DIR}/scripts/wine.sh" "${PREFIX}/bin/render.exe" "${SOURCE_DIR}/data/song.xm" \
        "${WORK}/windows.raw" "${rules}" >/dev/null || fail "the C host failed under Wine (${rules})"
    "${LINUX_RENDER}" "${SOURCE_DIR}/data/song.xm" "${WORK}/linux.raw" "${rules}" >/dev/null ||
        fail "the C host failed on Linux (${rules})"
    [ -s "${WORK}/linux.raw" ] || fail "the Linux host wrote no sound (${rules})"
    cmp "${WORK}/windows.raw" "${WORK}/linux.raw" ||
        fail "the DLL renders other PCM than the Linux library (${rules} rules)"
    echo "ok: ${rules} rules, $(($(stat -c %s "${WORK}/linux.raw") / 4)) frames the same"
done
