#!/usr/bin/env bash
# Prints the web build's figures (bench/web_bench.mjs): render speed in headless Chromium beside
# the native build on writer-made modules of 4, 8, 16 and 32 busy channels, the pages' sizes
# gzipped, the time from a page's load to its sound, and the program's frame rate in headless
# Chromium beside the Linux program's under Xvfb (bench/frame_rate.sh's benchmark).
# Usage: bench/web.sh [SECONDS]   (seconds of audio rendered per module, default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_RENDERED=${1:-30}
cmake --preset release >/dev/null
cmake --build --preset release --target make_busy_module c_interface_render frame_rate_bench \
    >/dev/null
cmake --preset web >/dev/null
cmake --build --preset web >/dev/null
if ! cmp -s tests/web/package-lock.json tests/web/node_modules/.installed-lock.json 2>/dev/null; then
    PUPPETEER_SKIP_DOWNLOAD=1 npm ci --prefix tests/web --no-audit --no-fund --loglevel=error
    cp tests/web/package-lock.json tests/web/node_modules/.installed-lock.json
fi
WORK=$(mktemp -d)
trap 'rm -rf "${WORK}"' EXIT
modules=()
for channels in 4 8 16 32; do
    build/release/bench/make_busy_module "${channels}" "${WORK}/busy-${channels}.xm"
    modules+=("${WORK}/busy-${channels}.xm")
done
node bench/web_bench.mjs build/release/bench/c_interface_render "${SECONDS_RENDERED}" "${modules[@]}"

echo
echo "the Linux program under Xvfb (Mesa llvmpipe), for comparison:"
source scripts/xvfb.sh
start_xvfb
SDL_AUDIODRIVER=dummy build/release/bench/frame_rate_bench 5 | tail -n 1
