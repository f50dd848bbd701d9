#!/usr/bin/env bash
# Load time per module of the player (through its C interface) beside libxmp and libopenmpt,
# in one run: on writer-made modules (the busy modules of 4 to 32 channels, the program's
# song) and on the XM and MOD files in each folder given, such as the test data of libxmp or
# OpenMPT kept outside the repository. Prints the milliseconds of CPU time per load for each.
# usage: bench/load_time.sh [BUILD_DIR] [FOLDER_OF_MODULES...]
set -euo pipefail
BUILD=${1:-build/release}
shift || true
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
HERE=$(cd "$(dirname "$0")/.." && pwd)

for n in 4 8 16 32; do
    "$BUILD/bench/make_busy_module" "$n" "$WORK/busy$n.xm"
done
cp "$HERE/data/song.xm" "$WORK/song.xm"
echo "== writer-made modules"
"$BUILD/bench/load_time" "$WORK"/*.xm
for folder in "$@"; do
    echo "== $folder"
    mapfile -d '' files < <(find "$folder" -type f \( -iname '*.xm' -o -iname '*.mod' \) -print0 | sort -z)
    "$BUILD/bench/load_time" "${files[@]}"
done
# Benchmarks print figures; nothing here asserts a speed.
