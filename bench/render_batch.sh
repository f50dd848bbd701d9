#!/usr/bin/env bash
# xmrender on a batch of 40 writer-made modules (busy ones of 1 to 32 channels, and 8 that jump
# back at their end), into files of one format (WAV by default): the wall time with one thread
# and with two, the middle of three runs each, and the speed-up.
# usage: bench/render_batch.sh [BUILD_DIR] [FORMAT]
set -euo pipefail
BUILD=${1:-build/release}
FORMAT=${2:-wav}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

mkdir "$WORK/out"
"$(dirname "$0")/batch_modules.sh" "$BUILD" "$WORK/modules"
count=$(ls "$WORK/modules" | wc -l)

# Seconds of wall time of a run with $1 threads, the middle of three, each into a fresh folder.
wall()
{
    local start end
    for run in 1 2 3; do
        rm -f "$WORK"/out/*
        start=$(date +%s.%N)
        "$BUILD/tools/xmrender" -j "$1" "$WORK"/modules/*.xm -f "$FORMAT" -o "$WORK/out/" 2>/dev/null
        end=$(date +%s.%N)
        awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f\n", b - a }'
    done | sort -n | sed -n 2p
}

audio=$("$BUILD/tools/xmrender" "$WORK"/modules/*.xm --info --json |
    sed 's/.*"length_ms":\([0-9]*\).*/\1/' | awk '{ s += $1 } END { printf "%.0f", s / 1000 }')
one=$(wall 1)
two=$(wall 2)
echo "$count modules, $audio s of audio, into $FORMAT on $(nproc) processors"
printf "%-6s %10s\n" jobs "wall s"
printf "%-6s %10s\n" "-j 1" "$one" "-j 2" "$two"
awk -v a="$one" -v b="$two" 'BEGIN { printf "speed-up %.2f\n", a / b }'
