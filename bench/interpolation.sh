#!/usr/bin/env bash
# Each interpolation beside libopenmpt's filter lengths, in one run: render speed on writer-made
# modules of 8 and 32 busy channels (seconds of audio per CPU second, and the ratio to
# libopenmpt's 8-tap default), then the aliasing of each on a writer-made sine played at every
# note from C-0 to B-7.
# usage: bench/interpolation.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
BUILD=${1:-build/release}
SECONDS_OF_AUDIO=${2:-60}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

for n in 8 32; do
    "$BUILD/bench/make_busy_module" "$n" "$WORK/busy$n.xm"
    echo "Render speed, $n busy channels, $SECONDS_OF_AUDIO s of audio, best of 3:"
    "$BUILD/bench/interpolation_bench" speed "$WORK/busy$n.xm" "$SECONDS_OF_AUDIO"
    echo
    echo "What measuring levels costs, $n busy channels:"
    "$BUILD/bench/interpolation_bench" levels "$WORK/busy$n.xm" "$SECONDS_OF_AUDIO"
    echo
done
"$BUILD/bench/interpolation_bench" aliasing
