#!/usr/bin/env bash
# Prints the frame rate of the program's frame loop on a virtual display (Xvfb, Mesa
# llvmpipe): builds the release benchmark and runs it for SECONDS (default 5). Before it, the
# start-up cost of the title card step by step, in a fresh process.
# Usage: bench/frame_rate.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target frame_rate_bench title_startup_bench >/dev/null
source scripts/xvfb.sh
start_xvfb
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
build/release/bench/title_startup_bench
build/release/bench/frame_rate_bench "${1:-5}"
