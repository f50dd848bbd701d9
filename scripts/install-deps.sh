#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing, with apt-get
# as root or through sudo. ./test.sh needs them all; ./run.sh asks only for what building and
# running the program on Linux takes (scripts/install-deps.sh linux), scripts/web.sh for what
# building and serving the pages takes (scripts/install-deps.sh web).
set -euo pipefail

PACKAGES=(
    cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    libsdl2-dev libfreetype-dev libfontconfig-dev fonts-liberation2
    libgl-dev libglu1-mesa-dev libgl1-mesa-dri libx11-dev
    libsndfile1-dev libflac-dev libebur128-dev libopenmpt-dev libxmp-dev
    xvfb xauth xdotool x11-apps imagemagick tmux
    # The shared library's ABI against its baseline (abidw, abidiff; tests/abi/).
    abigail-tools
)
if [ "${1:-all}" = web ]; then
    PACKAGES=(cmake ninja-build emscripten)
elif [ "${1:-all}" != linux ]; then
    PACKAGES+=(
        # The house rules' checks, and man to check the tools' manual pages.
        clang-format clang-tidy man-db
        # The installed library's Python host (tests/install/ctypes_host.py).
        python3
        # Decoders other than the tools' own, which the tools' tests read their streams with.
        flac sox libsox-fmt-mp3 opus-tools
        # The Windows builds and their tests: the MinGW-w64 cross compilers (win32 thread
        # model), GoogleTest's source to build it with them, and 64-bit Wine to run them.
        g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 googletest wine64 wine
        # The web build and its tests: Emscripten (with its clang, lld, binaryen and Node's
        # acorn) and the browser the pages are tested in, headless.
        emscripten chromium
    )
fi

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
