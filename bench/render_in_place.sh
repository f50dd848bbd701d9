#!/usr/bin/env bash
# What writing a file safely costs: xmrender writes each file beside its target, syncs it and
# renames it over the target; through -o - into a redirect it writes in place, unsynced. The
# wall time of both for the program's song (one long file) and for a batch of 40 writer-made
# modules (many short ones), in WAV and FLAC, the middle of five runs each.
# usage: bench/render_in_place.sh [BUILD_DIR]
set -euo pipefail
BUILD=${1:-build/release}
SONG=$(dirname "$0")/../data/song.xm
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

mkdir "$WORK/out"
"$(dirname "$0")/batch_modules.sh" "$BUILD" "$WORK/modules"

# The middle of five wall times of the command "$@", the output folder emptied before each.
middle()
{
    for run in 1 2 3 4 5; do
        rm -f "$WORK"/out/*
        start=$(date +%s.%N)
        "$@" 2>/dev/null
        end=$(date +%s.%N)
        awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
    done | sort -n | sed -n 3p
}

# Each module of the batch in place: one xmrender a module, as -o - must be.
batch_in_place()
{
    for m in "$WORK"/modules/*.xm; do
        "$BUILD/tools/xmrender" "$m" -o - -f "$1" >"$WORK/out/$(basename "$m" .xm).$1"
    done
}
batch_beside()
{
    for m in "$WORK"/modules/*.xm; do
        "$BUILD/tools/xmrender" "$m" -o "$WORK/out/$(basename "$m" .xm).$1"
    done
}

printf "%-22s %12s %12s %8s\n" "" "in place s" "beside s" "cost"
for format in wav flac; do
    in_place=$(middle sh -c "'$BUILD/tools/xmrender' '$SONG' -o - -f $format >'$WORK/out/song.$format'")
    beside=$(middle "$BUILD/tools/xmrender" "$SONG" -o "$WORK/out/song.$format")
    printf "%-22s %12s %12s %7s%%\n" "song, $format" "$in_place" "$beside" \
        "$(awk -v a="$in_place" -v b="$beside" 'BEGIN { printf "%+.1f", (b - a) / a * 100 }')"
    in_place=$(middle batch_in_place "$format")
    beside=$(middle batch_beside "$format")
    printf "%-22s %12s %12s %7s%%\n" "40 modules, $format" "$in_place" "$beside" \
        "$(awk -v a="$in_place" -v b="$beside" 'BEGIN { printf "%+.1f", (b - a) / a * 100 }')"
done
