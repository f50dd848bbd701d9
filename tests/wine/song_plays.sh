#!/usr/bin/env bash
# tolvarinesk.exe plays its embedded song through winmm: Wine's ALSA driver is given a device
# that writes the stream to a file, and the first 16 blocks the program hands over (rendered
# before the device starts) equal xmrender's first 16,384 frames of data/song.xm by the rules
# the program plays it with, sample for sample. The file device is not paced in real time, so
# later blocks may be taken before the player has rendered them again; only the pre-rendered
# ring is compared.
set -euo pipefail
source "$(dirname "$0")/common.bash"
RING_BYTES=65536

XMRENDER=${LINUX_BUILD}/tools/xmrender
[ -x "${XMRENDER}" ] || fail "no ${XMRENDER}: build the release preset first"
start_display
use_sound file "${WORK}/captured.raw"
start_program
sleep 2
xdotool key Escape
wait_program 10
[ "${EXIT_STATUS}" -eq 1 ] || fail "exit status ${EXIT_STATUS} after Esc, expected 1"
[ -s "${WORK}/captured.raw" ] || fail "the program opened no sound device"
captured=$(stat -c %s "${WORK}/captured.raw")
[ "${captured}" -ge "${RING_BYTES}" ] || fail "only ${captured} bytes of sound captured"

"${XMRENDER}" "${SOURCE_DIR}/data/song.xm" --rules native --seconds 5 -o "${WORK}/rendered.raw" \
    2>/dev/null ||
    fail "xmrender failed"
cmp -n "${RING_BYTES}" "${WORK}/captured.raw" "${WORK}/rendered.raw" ||
    fail "the first 16 blocks differ from xmrender's first 16,384 frames"
# How much more matches tells how well the player kept ahead of the unpaced device.
beyond=$(cmp "${WORK}/captured.raw" "${WORK}/rendered.raw" 2>&1 | head -n 1 || true)
echo "ok: the first 16,384 frames equal xmrender's; of all ${captured} bytes: ${beyond:-equal}"
