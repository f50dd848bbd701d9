#!/usr/bin/env bash
# The program's song (data/song.xm) rendered by xmrender into each format it writes: the size
# of the file and the wall time of the render, the encoder's time included.
# usage: bench/render_formats.sh [BUILD_DIR] [MODULE]
set -euo pipefail
BUILD=${1:-build/release}
MODULE=${2:-data/song.xm}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

printf "%-24s %12s %10s\n" format bytes "wall s"
for f in wav "wav --bits 24" "wav --float" flac "flac --bits 24" ogg opus mp3 aiff raw; do
    read -r ext options <<<"$f"
    start=$(date +%s.%N)
    # shellcheck disable=SC2086 # the options are words
    "$BUILD/tools/xmrender" "$MODULE" $options --force -o "$WORK/song.$ext" 2>/dev/null
    end=$(date +%s.%N)
    printf "%-24s %12s %10s\n" "$f" "$(stat -c %s "$WORK/song.$ext")" \
        "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')"
done
