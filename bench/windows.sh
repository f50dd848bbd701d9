#!/usr/bin/env bash
# The Windows program under Wine beside the Linux program, on the same virtual display (Xvfb,
# Mesa llvmpipe): process start to the first frame, watched from outside by bench/first_frame
# (the median of RUNS starts, Wine's own start-up included), then the title card's start-up
# steps and the frame rate over SECONDS, each natively and under Wine. Prints figures.
# Usage: bench/windows.sh [SECONDS] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
RUN_SECONDS=${1:-5}
RUNS=${2:-7}
cmake --preset release >/dev/null
cmake --build --preset release --target tolvarinesk first_frame frame_rate_bench \
    title_startup_bench >/dev/null
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target tolvarinesk frame_rate_bench title_startup_bench >/dev/null

source scripts/xvfb.sh
start_xvfb
source scripts/wine-env.sh
start_wine_session
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# Wine's sound goes to ALSA's null device, as SDL's to its dummy driver.
WINE_HOME=$(mktemp -d)
trap 'stop_wine_session; kill ${XVFB_PID} 2>/dev/null || true; rm -rf "${WINE_HOME}"' EXIT
echo 'pcm.!default { type null }' >"${WINE_HOME}/.asoundrc"
WINE_RUN=(env HOME="${WINE_HOME}" "${WINE}")

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
first_frames()
{
    local i
    for i in $(seq 1 "${RUNS}"); do
        build/release/bench/first_frame "$@"
        sleep 0.5  # the window is gone before the next start
    done
}
linux_ms=$(first_frames build/release/tolvarinesk | median)
wine_ms=$(first_frames "${WINE_RUN[@]}" build/win64/tolvarinesk.exe | median)
echo "process start to the first frame, median of ${RUNS}: Linux ${linux_ms} ms," \
    "Windows under Wine ${wine_ms} ms"

echo "--- Linux"
build/release/bench/title_startup_bench
build/release/bench/frame_rate_bench "${RUN_SECONDS}"
echo "--- Windows (64-bit) under Wine"
"${WINE_RUN[@]}" build/win64/bench/title_startup_bench.exe | tr -d '\r'
"${WINE_RUN[@]}" build/win64/bench/frame_rate_bench.exe "${RUN_SECONDS}" | tr -d '\r'
