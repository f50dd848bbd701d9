#!/usr/bin/env bash
# The player library as other programs take it, from an installed prefix alone: a static and a
# shared player-only build, configured for one prefix and installed with --prefix into others
# (each alone, and both into one that is then moved); their files and exported names, and hosts
# in C, C++, a C-only CMake project, a plugin-like shared object and Python on each.
#   bash tests/install/install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
BUILD=$(cd "$1" && pwd)
SOURCE=$(cd "$2" && pwd)
HOSTS="${SOURCE}/tests/install"
WORK=$(mktemp -d)
trap 'rm -rf "${WORK}"' EXIT
# A prefix that never exists: every file installed must find its place without it.
CONFIGURED=/nonexistent/tolvarinesk-configured-prefix
unset LD_LIBRARY_PATH

fail()
{
    echo "FAIL: $*" >&2
    exit 1
}

# Whether a program or shared object loads the shared library (1) or carries the player in it.
links_shared()
{
    [[ $(readelf -d "$1") == *"[libtolvarinesk.so.${MAJOR}]"* ]]
}

expect_linkage()
{
    local file=$1 kind=$2
    if [ "${kind}" = shared ]; then
        links_shared "${file}" || fail "$(basename "${file}") does not load the shared library"
    else
        ! links_shared "${file}" || fail "$(basename "${file}") loads the shared library"
    fi
}

# Builds a host project (tests/install/*_project) against a prefix alone; extra arguments go to
# its configure.
build_project()
{
    local project=$1 prefix=$2 dir=$3
    shift 3
    cmake -S "${HOSTS}/${project}" -B "${dir}" -G Ninja -DCMAKE_PREFIX_PATH="${prefix}" "$@" \
        >"${dir}.log" 2>&1 || return 1
    cmake --build "${dir}" >>"${dir}.log" 2>&1 ||
        fail "${project} does not build: $(tail -5 "${dir}.log")"
}

"${BUILD}/tests/xm_fixture" "${WORK}/song.xm"
sed -n -E 's/^TOLV_API .*[^a-z0-9_](tolv_[a-z0-9_]+)\(.*/\1/p' \
    "${SOURCE}/player/tolvarinesk.h" | sort >"${WORK}/declared"
[ -s "${WORK}/declared" ] || fail "tolvarinesk.h declares no call"

for kind in static shared; do
    shared=OFF
    [ "${kind}" = shared ] && shared=ON
    cmake -S "${SOURCE}" -B "${WORK}/build-${kind}" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DTOLV_PLAYER_ONLY=ON -DBUILD_SHARED_LIBS="${shared}" -DCMAKE_C_FLAGS=-g \
        -DCMAKE_CXX_FLAGS=-g \
        -DCMAKE_INSTALL_PREFIX="${CONFIGURED}" \
        >"${WORK}/configure.log" || fail "${kind} configure: $(tail -5 "${WORK}/configure.log")"
    if grep -q -E '^(GLU|FREETYPE|FONTCONFIG)_|^OPENGL_' \
        "${WORK}/build-${kind}/CMakeCache.txt"; then
        fail "a player-only build looked for GL, GLU, FreeType or fontconfig"
    fi
    cmake --build "${WORK}/build-${kind}" -j "$(nproc)" >"${WORK}/build.log" ||
        fail "${kind} build: $(grep -m 5 -E 'error|Error' "${WORK}/build.log")"
    cmake --install "${WORK}/build-${kind}" --prefix "${WORK}/${kind}" >/dev/null
    cmake --install "${WORK}/build-${kind}" --prefix "${WORK}/staged-both" >/dev/null
done
# The prefix holding both, moved after its installs: nothing in it may depend on where it was.
mv "${WORK}/staged-both" "${WORK}/both"

MAJOR=$(sed -n 's/^#define TOLV_VERSION_MAJOR //p' "${WORK}/both/include/tolvarinesk_version.h")
VERSION=$(sed -n 's/^#define TOLV_VERSION_STRING "\(.*\)"/\1/p' \
    "${WORK}/both/include/tolvarinesk_version.h")
[ -n "${MAJOR}" ] && [ -n "${VERSION}" ] || fail "tolvarinesk_version.h holds no version"
common=(include/tolvarinesk.h include/tolvarinesk_version.h lib/pkgconfig/tolvarinesk.pc
    lib/cmake/Tolvarinesk/TolvarineskConfig.cmake
    lib/cmake/Tolvarinesk/TolvarineskConfigVersion.cmake bin/xmrender bin/xmdump)
static=(lib/libtolvarinesk.a lib/cmake/Tolvarinesk/TolvarineskStaticTargets.cmake)
shared=(lib/libtolvarinesk.so "lib/libtolvarinesk.so.${MAJOR}" "lib/libtolvarinesk.so.${VERSION}"
    lib/cmake/Tolvarinesk/TolvarineskSharedTargets.cmake)
for f in "${common[@]}" "${static[@]}"; do
    [ -e "${WORK}/static/${f}" ] || fail "static: no ${f}"
done
for f in "${common[@]}" "${shared[@]}"; do
    [ -e "${WORK}/shared/${f}" ] || fail "shared: no ${f}"
done
for f in "${common[@]}" "${static[@]}" "${shared[@]}"; do
    [ -e "${WORK}/both/${f}" ] || fail "static and shared: no ${f}"
done
for f in "${shared[@]}"; do [ ! -e "${WORK}/static/${f}" ] || fail "static: a ${f}"; done
for f in "${static[@]}"; do [ ! -e "${WORK}/shared/${f}" ] || fail "shared: a ${f}"; done
named=$(grep -r -l -F "${CONFIGURED}" "${WORK}/static" "${WORK}/shared" "${WORK}/both" || true)
[ -z "${named}" ] || fail "installed files name the configured prefix: ${named}"

# The shared library's dynamic symbols: the calls the header declares, each under its version
# node, and nothing else (the version node's own absolute symbol aside).
library=$(readlink -f "${WORK}/shared/lib/libtolvarinesk.so")
[[ $(readelf -d "${library}") == *"Library soname: [libtolvarinesk.so.${MAJOR}]"* ]] ||
    fail "the shared library's SONAME is not libtolvarinesk.so.${MAJOR}"
readelf -W --dyn-syms "${library}" |
    awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && !($7 == "ABS" && $8 ~ /^TOLVARINESK_/) { print $8 }' |
    sort >"${WORK}/dynamic"
foreign=$(grep -v -E '^tolv_[a-z0-9_]+@@TOLVARINESK_1\.0$' "${WORK}/dynamic" || true)
[ -z "${foreign}" ] || fail "the shared library exports other names, or unversioned: ${foreign}"
sed 's/@@.*//' "${WORK}/dynamic" | diff -u "${WORK}/declared" - ||
    fail "the shared library's names are not the header's calls"
# The ABI against the baseline in the repository (debug information, which the builds above
# keep, gives abidiff the records' layout): an incompatible change fails until the baseline is
# renewed on purpose (scripts/renew-abi.sh, README "ABI").
bash "${SOURCE}/tests/abi/abi_compare.sh" "${SOURCE}/cmake/tolvarinesk.abi" "${library}" \
    "${SOURCE}/cmake/tolvarinesk.abignore" "${SOURCE}/player/tolvarinesk.h" ||
    fail "the shared library's ABI is not the baseline's"
# The static library's public names (hidden ones never leave what links it): the same calls.
readelf -W -s "${WORK}/static/lib/libtolvarinesk.a" |
    awk '$5 ~ /GLOBAL|WEAK/ && $6 == "DEFAULT" && $7 != "UND" && $8 != "" { print $8 }' |
    sort -u | diff -u "${WORK}/declared" - ||
    fail "the static library's names are not the header's calls"

for kind in static shared; do
    prefix="${WORK}/${kind}"
    export PKG_CONFIG_LIBDIR="${prefix}/lib/pkgconfig"
    pc_static=()
    [ "${kind}" = static ] && pc_static=(--static)
    pc_flags=$(pkg-config "${pc_static[@]}" --cflags --libs tolvarinesk)

    # C99 through pkg-config, every warning an error.
    # shellcheck disable=SC2086  # pkg-config's words are separate arguments
    cc -std=c99 -Wall -Wextra -pedantic -Werror "${HOSTS}/host.c" ${pc_flags} \
        -Wl,-rpath,"${prefix}/lib" -o "${WORK}/${kind}-host" ||
        fail "${kind}: the C host does not build"
    expect_linkage "${WORK}/${kind}-host" "${kind}"
    "${WORK}/${kind}-host" "${WORK}/song.xm" >/dev/null || fail "${kind}: the C host failed"

    # C++ through find_package, and a C-only CMake project through find_package and pkg-config.
    build_project cxx_project "${prefix}" "${WORK}/${kind}-cxx" ||
        fail "${kind}: find_package(Tolvarinesk): $(tail -5 "${WORK}/${kind}-cxx.log")"
    expect_linkage "${WORK}/${kind}-cxx/host_cpp" "${kind}"
    "${WORK}/${kind}-cxx/host_cpp" "${WORK}/song.xm" >/dev/null ||
        fail "${kind}: the C++ host failed"
    pc_option=OFF
    [ "${kind}" = static ] && pc_option=ON
    build_project c_project "${prefix}" "${WORK}/${kind}-c" \
        -DHOST_PKG_CONFIG_STATIC="${pc_option}" ||
        fail "${kind}: the C-only project: $(tail -5 "${WORK}/${kind}-c.log")"
    for host in host_find_package host_pkg_config; do
        expect_linkage "${WORK}/${kind}-c/${host}" "${kind}"
        "${WORK}/${kind}-c/${host}" "${WORK}/song.xm" >/dev/null ||
            fail "${kind}: the C-only project's ${host} failed"
    done

    # A plugin-like shared object on the library, and Python through ctypes: on the plugin,
    # and on the shared library itself.
    # shellcheck disable=SC2086
    cc -std=c99 -Wall -Wextra -Werror -shared -fPIC "${HOSTS}/plugin.c" ${pc_flags} \
        -Wl,--no-undefined -Wl,-rpath,"${prefix}/lib" -o "${WORK}/${kind}-plugin.so" ||
        fail "${kind}: the plugin does not link"
    expect_linkage "${WORK}/${kind}-plugin.so" "${kind}"
    python3 "${HOSTS}/ctypes_host.py" "${WORK}/${kind}-plugin.so" "${WORK}/song.xm" \
        "${WORK}/${kind}-plugin.raw" >/dev/null ||
        fail "${kind}: the ctypes host on the plugin failed"
    if [ "${kind}" = shared ]; then
        python3 "${HOSTS}/ctypes_host.py" "${prefix}/lib/libtolvarinesk.so.${MAJOR}" \
            "${WORK}/song.xm" "${WORK}/shared.raw" >/dev/null || fail "the ctypes host failed"
        cmp -s "${WORK}/shared.raw" "${WORK}/shared-plugin.raw" ||
            fail "the plugin renders other PCM than the shared library"
    fi

    # The installed tools carry the player, whatever kind the library is: they run from any
    # prefix, with no library path.
    for tool in xmrender xmdump; do
        expect_linkage "${prefix}/bin/${tool}" static
    done
    "${prefix}/bin/xmrender" --version >/dev/null || fail "${kind}: the installed xmrender fails"
    "${prefix}/bin/xmdump" "${WORK}/song.xm" >/dev/null ||
        fail "${kind}: the installed xmdump fails"
done
cmp -s "${WORK}/static-plugin.raw" "${WORK}/shared.raw" ||
    fail "the static and the shared library render different PCM"

case_number=0
# Both in one prefix: which one Tolvarinesk::player stands for, by what the project asks.
export PKG_CONFIG_LIBDIR="${WORK}/both/lib/pkgconfig"
while read -r expected args; do
    dir="${WORK}/both-${expected}-$((++case_number))"
    # shellcheck disable=SC2086  # the case's words are separate arguments
    build_project c_project "${WORK}/both" "${dir}" ${args} ||
        fail "static and shared, ${args:-no options}: $(tail -5 "${dir}.log")"
    expect_linkage "${dir}/host_find_package" "${expected}"
    "${dir}/host_find_package" "${WORK}/song.xm" >/dev/null ||
        fail "static and shared, ${args:-no options}: the host failed"
done <<EOF
shared
static -DTolvarinesk_USE_STATIC_LIBS=ON
shared -DTolvarinesk_USE_STATIC_LIBS=OFF
static -DHOST_COMPONENTS=static
shared -DHOST_COMPONENTS=shared
EOF
# Asking for a kind the prefix does not hold fails at configure time, saying so.
export PKG_CONFIG_LIBDIR="${WORK}/shared/lib/pkgconfig"
for args in -DTolvarinesk_USE_STATIC_LIBS=ON -DHOST_COMPONENTS=static; do
    dir="${WORK}/missing-$((++case_number))"
    if build_project c_project "${WORK}/shared" "${dir}" "${args}"; then
        fail "${args} found a static library in a prefix without one"
    fi
    grep -q -F 'not installed' "${dir}.log" || fail "${args}: the failure does not say why"
done
echo "installed static, shared and both; hosts in C, C++, a C-only project, a plugin and Python"
