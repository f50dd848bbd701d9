#!/usr/bin/env bash
# The program plays its embedded song: run on a virtual display with SDL's disk audio driver
# for a few seconds and closed with Esc, it ends with status 1, and the sound it produced
# equals, sample for sample, what xmrender writes for the start of data/song.xm by the native
# rules, which the program plays its song by.
set -euo pipefail
source "$(dirname "$0")/common.bash"
PLAY_SECONDS=5
MIN_COMPARED_FRAMES=$((3 * 44100))

start_display
export SDL_AUDIODRIVER=disk
export SDL_DISKAUDIOFILE="${WORK}/captured.raw"
start_program
sleep "${PLAY_SECONDS}"
xdotool key Escape
wait_program 10
[ "${EXIT_STATUS}" -eq 1 ] || fail "exit status ${EXIT_STATUS} after Esc, expected 1"
[ -s "${WORK}/captured.raw" ] || fail "the program opened no sound device"

"${BUILD_DIR}/tools/xmrender" "${SOURCE_DIR}/data/song.xm" --rules native \
    --seconds $((PLAY_SECONDS + 5)) -o "${WORK}/rendered.raw" 2>/dev/null || fail "xmrender failed"

# The device may play silence before the player hands it the ring: line the two up on their
# first frame that is not silent (the song itself starts with a few silent frames).
first_sound()
{
    # grep stops at the first match and od dies of the closed pipe: not a failure here.
    (
        set +o pipefail
        od -An -v -tx4 -w4 "$1" | grep -n -v -m1 ' 00000000$' | cut -d: -f1
    )
}
captured_first=$(first_sound "${WORK}/captured.raw")
rendered_first=$(first_sound "${WORK}/rendered.raw")
[ -n "${captured_first}" ] || fail "the program played only silence"
lead_in=$((captured_first - rendered_first))
[ "${lead_in}" -ge 0 ] || fail "the capture starts $((-lead_in)) frames into the song"

captured_frames=$(($(stat -c %s "${WORK}/captured.raw") / 4 - lead_in))
rendered_frames=$(($(stat -c %s "${WORK}/rendered.raw") / 4))
frames=$((captured_frames < rendered_frames ? captured_frames : rendered_frames))
[ "${frames}" -ge "${MIN_COMPARED_FRAMES}" ] || fail "only ${frames} frames of sound captured"
cmp -n $((frames * 4)) -i $((lead_in * 4)):0 "${WORK}/captured.raw" "${WORK}/rendered.raw" ||
    fail "the captured sound differs from xmrender's (after ${lead_in} frames of lead-in)"
echo "ok: ${frames} frames equal to xmrender's, after ${lead_in} frames of lead-in"
