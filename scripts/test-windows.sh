#!/usr/bin/env bash
# Builds the Windows programs, 32- and 64-bit, with warnings as errors, and runs the 64-bit
# build's tests under Wine: the player, sync, gfx, shell and data suites cross-built, and the
# program end to end (tests/wine/). They share one virtual display and one Wine session,
# started here, and run one at a time. Some of the end-to-end tests check the program against
# the Linux release build's tools, which ./test.sh builds first.
# Usage: scripts/test-windows.sh [CTEST OPTIONS...]
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=$(nproc)
rm -f build/win64/ctest-summary.log
for preset in win32 win64; do
    echo "=== ${preset} ==="
    cmake --preset "${preset}" >/dev/null
    cmake --build --preset "${preset}" -j "${JOBS}"
done

source scripts/xvfb.sh
start_xvfb
source scripts/wine-env.sh
start_wine_session
trap 'stop_wine_session; kill ${XVFB_PID} 2>/dev/null || true' EXIT
export TOLV_WINE_SESSION=1
ctest --test-dir build/win64 --output-on-failure "$@" | tee build/win64/ctest-summary.log
