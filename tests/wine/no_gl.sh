#!/usr/bin/env bash
# On a display without OpenGL (an X server without GLX) Windows finds no pixel format for the
# window: tolvarinesk.exe ends at once with status 1, writes nothing to its output and leaves
# no window behind.
set -euo pipefail
source "$(dirname "$0")/common.bash"
start_display
start_second_display -extension GLX
use_sound null
status=0
DISPLAY=${SECOND_DISPLAY} timeout 20 env "${SOUND_ENV[@]}" "${WINE}" "${PROGRAM}" <&- \
    >"${WORK}/stdout" 2>"${WORK}/stderr" || status=$?
[ "${status}" -eq 1 ] || fail "exit status ${status} without OpenGL, expected 1"
[ ! -s "${WORK}/stdout" ] || fail "program wrote to stdout"
if DISPLAY=${SECOND_DISPLAY} xdotool search --name '^fis$' >/dev/null 2>&1; then
    fail "a window named fis is left on the display"
fi
echo "ok: no OpenGL -> 1"
