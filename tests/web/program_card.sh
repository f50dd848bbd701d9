#!/usr/bin/env bash
# The program's canvas in the browser against what the Linux program's window shows, by the
# same checks and tolerances the Linux and Windows tests use (tests/e2e/title_card.bash): two
# screenshots of the canvas, 800 × 600 PNGs taken half a second apart, the second after the
# first. The overlay is also read glyph by glyph (overlay_check): "time:" and digits exactly.
# Usage: program_card.sh FIRST.png SECOND.png OVERLAY_CHECK SOURCE_DIR
set -euo pipefail
SHOTS=("$1" "$2")
OVERLAY_CHECK=$3
SOURCE_DIR=$4
WORK=$(mktemp -d)
trap 'rm -rf "${WORK}"' EXIT

source "${SOURCE_DIR}/tests/e2e/title_card.bash"

# check_title_card takes its pictures through shoot: here the screenshots, in order.
SHOT_INDEX=0
shoot()
{
    local picture=${SHOTS[SHOT_INDEX]}
    [ "${SHOT_INDEX}" -lt $((${#SHOTS[@]} - 1)) ] && SHOT_INDEX=$((SHOT_INDEX + 1))
    convert "${picture}" -crop 800x600+0+0 +repage -depth 8 rgb:- | od -An -v -tu1 -w2400 >"$1"
}
sleep() { :; }

check_title_card "${WORK}"
for picture in "${SHOTS[@]}"; do
    convert "${picture}" -crop 800x8+0+0 +repage -colorspace gray -depth 8 gray:- >"${WORK}/top.grey"
    "${OVERLAY_CHECK}" "${WORK}/top.grey" 800 8
done
