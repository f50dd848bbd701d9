#!/usr/bin/env bash
# The program under Xvfb, seen from outside: two screenshots of the running window. The title
# card fills rows 150..449 across the full width (its text bands land where the 512-row texture
# squeezed into 300 rows puts them), upright and not mirrored, grey on black, the credit line
# below the title; the time overlay stays pure white on black in the top six rows.
# Usage: title_card.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
BUILD_DIR=$1
SOURCE_DIR=$2
PROGRAM=${BUILD_DIR}/tolvarinesk
[ -x "${PROGRAM}" ] || PROGRAM=${BUILD_DIR}/shell/tolvarinesk
WORK=$(mktemp -d)

source "${SOURCE_DIR}/scripts/xvfb.sh"
start_xvfb
export SDL_AUDIODRIVER=dummy
"${PROGRAM}" 2>/dev/null &
PROGRAM_PID=$!
trap 'kill ${PROGRAM_PID} 2>/dev/null || true; kill ${XVFB_PID} 2>/dev/null || true; rm -rf "${WORK}"' EXIT

for _ in $(seq 1 400); do
    xdotool search --name '^fis$' >/dev/null 2>&1 && break
    sleep 0.05
done
xdotool search --name '^fis$' >/dev/null || { echo "FAIL: no window"; exit 1; }

source "$(dirname "$0")/title_card.bash"
check_title_card "${WORK}"
