#!/usr/bin/env bash
# Render speed of the player by each rule set (FastTracker 2's, the default, and the native
# ones), and through the C interface by FT2's rules in 16-bit and in float, beside libxmp
# (linear interpolation) on the same writer-made modules of 4, 8, 16 and 32 busy channels, in
# one run. Prints seconds of audio per CPU second for each and the ratios to libxmp.
# usage: bench/render_speed.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
BUILD=${1:-build/release}
SECONDS_OF_AUDIO=${2:-120}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

printf "%-9s %12s %12s %12s %12s %12s %9s %12s\n" channels "ft2 s/s" "native s/s" "C int16 s/s" \
    "C float s/s" "libxmp s/s" "ft2 ratio" "native ratio"
for n in 4 8 16 32; do
    module="$WORK/busy$n.xm"
    "$BUILD/bench/make_busy_module" "$n" "$module"
    ft2=$("$BUILD/tools/xmrender" "$module" --bench --loop --seconds "$SECONDS_OF_AUDIO" --rules ft2 | tail -1 | cut -d' ' -f1)
    native=$("$BUILD/tools/xmrender" "$module" --bench --loop --seconds "$SECONDS_OF_AUDIO" --rules native | tail -1 | cut -d' ' -f1)
    c_int16=$("$BUILD/bench/c_interface_render" "$module" "$SECONDS_OF_AUDIO" int16 | tail -1 | cut -d' ' -f1)
    c_float=$("$BUILD/bench/c_interface_render" "$module" "$SECONDS_OF_AUDIO" float | tail -1 | cut -d' ' -f1)
    theirs=$("$BUILD/bench/libxmp_render" "$module" "$SECONDS_OF_AUDIO" | tail -1 | cut -d' ' -f1)
    ratio_ft2=$(awk -v a="$ft2" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
    ratio_native=$(awk -v a="$native" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
    printf "%-9s %12s %12s %12s %12s %12s %9s %12s\n" "$n" "$ft2" "$native" "$c_int16" "$c_float" \
        "$theirs" "$ratio_ft2" "$ratio_native"
done
