#!/usr/bin/env bash
# Render speed of the player beside libxmp (linear interpolation) on the same writer-made
# modules of 4, 8, 16 and 32 busy channels, in one run. Prints seconds of audio per CPU second
# for both and their ratio. usage: bench/render_speed.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
BUILD=${1:-build/release}
SECONDS_OF_AUDIO=${2:-120}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

printf "%-9s %14s %14s %7s\n" channels "xmrender s/s" "libxmp s/s" ratio
for n in 4 8 16 32; do
    module="$WORK/busy$n.xm"
    "$BUILD/bench/make_busy_module" "$n" "$module"
    ours=$("$BUILD/tools/xmrender" "$module" --bench --loop --seconds "$SECONDS_OF_AUDIO" | tail -1 | cut -d' ' -f1)
    theirs=$("$BUILD/bench/libxmp_render" "$module" "$SECONDS_OF_AUDIO" | tail -1 | cut -d' ' -f1)
    ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
    printf "%-9s %14s %14s %7s\n" "$n" "$ours" "$theirs" "$ratio"
done
