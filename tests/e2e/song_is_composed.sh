#!/usr/bin/env bash
# The committed data/song.xm is exactly what the composer writes, and the composer writes the
# same bytes every time it runs.
# Usage: song_is_composed.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
compose=$build/data/composer/compose
[ -x "$compose" ] || cmake --build "$build" --target compose >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$compose" "$work/first.xm"
"$compose" "$work/second.xm"
cmp "$work/first.xm" "$work/second.xm"
if ! cmp "$work/first.xm" "$source/data/song.xm"; then
    echo "data/song.xm differs from the composer's output: run $compose data/song.xm" >&2
    exit 1
fi
