#!/usr/bin/env bash
# The house rules that check themselves: every C++ source is formatted as .clang-format says,
# and clang-tidy's naming and bug-pattern checks (.clang-tidy) pass over every source of the
# given build's compile database.
#   scripts/check-style.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/release}

mapfile -t SOURCES < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h' |
    while read -r f; do [ -f "$f" ] && echo "$f"; done)
echo "clang-format: ${#SOURCES[@]} files"
clang-format --dry-run -Werror "${SOURCES[@]}"

echo "clang-tidy: every source of ${BUILD}/compile_commands.json"
log=$(mktemp)
trap 'rm -f "${log}"' EXIT
# Only the project's own folders: the build's generated files and the cross-built GoogleTest
# are not ours to check.
if ! run-clang-tidy -p "${BUILD}" -quiet -j "$(nproc)" \
    "^$(pwd)/(bench|data|fuzz|gfx|platform|player|shell|sync|tests|tools|xmwriter)/" >"${log}" 2>&1; then
    grep -E 'warning:|error:' "${log}" | sort -u | head -n 40
    echo "clang-tidy found problems"
    exit 1
fi
echo "clang-tidy: clean"

# The web build's own sources, which no native build compiles: checked for Emscripten's target
# with its system headers, once the web build has been configured (scripts/test-web.sh does).
SYSROOT=build/web/emcache/sysroot
if [ -d "${SYSROOT}" ]; then
    echo "clang-tidy: the web build's own sources"
    web_args=(--target=wasm32-unknown-emscripten "--sysroot=${SYSROOT}"
        -isystem "${SYSROOT}/include/compat" -I. -Ibuild/web/player/include)
    for f in platform/web/*.cpp data/embedded_module.cpp web/*.c; do
        std=(-std=c++20)
        [[ "$f" == *.c ]] && std=(-std=c11)
        if ! clang-tidy --quiet "$f" -- "${web_args[@]}" "${std[@]}" \
            -DTOLV_SONG_PATH='"data/song.xm"' >"${log}" 2>&1; then
            grep -E 'warning:|error:' "${log}" | sort -u | head -n 40
            echo "clang-tidy found problems in $f"
            exit 1
        fi
    done
    echo "clang-tidy: web sources clean"
fi
