#!/usr/bin/env bash
# The built program on its own virtual display: the window's place and size, the overlay of
# elapsed milliseconds in the font's glyphs, other keys ignored, Esc ends it with status 1.
set -euo pipefail
source "$(dirname "$0")/common.bash"
start_display
start_program

geometry=$(xdotool getwindowgeometry "${WINDOW_ID}")
grep -q "Position: 0,0" <<<"${geometry}" || fail "window not at 0,0: ${geometry}"
grep -q "Geometry: 800x600" <<<"${geometry}" || fail "window not 800x600: ${geometry}"

sleep 1
first=$(read_overlay)
xdotool key a Return space Tab BackSpace F1
sleep 0.5
kill -0 "${PROGRAM_PID}" 2>/dev/null || fail "program ended on a key other than Esc"
second=$(read_overlay)
[ "${second#time:}" -gt "${first#time:}" ] || fail "time did not advance: ${first} then ${second}"

xdotool key Escape
wait_program 10
[ "${EXIT_STATUS}" -eq 1 ] || fail "exit status ${EXIT_STATUS} after Esc, expected 1"
[ ! -s "${WORK}/stdout" ] || fail "program wrote to stdout"
echo "ok: ${first}, ${second}, Esc -> 1"
