#!/usr/bin/env bash
# tolvarinesk.exe under Wine, seen from outside as the Linux program is: the window at the
# screen's top-left, 800 × 600; the overlay of elapsed milliseconds read glyph by glyph and
# advancing; the title card in its band; other keys ignored; Esc ends it with status 1, and
# nothing was written to its output.
set -euo pipefail
source "$(dirname "$0")/common.bash"
source "${SOURCE_DIR}/tests/e2e/title_card.bash"
start_display
use_sound null
start_program

geometry=$(xdotool getwindowgeometry "${WINDOW_ID}")
grep -q "Position: 0,0" <<<"${geometry}" || fail "window not at 0,0: ${geometry}"
grep -q "Geometry: 800x600" <<<"${geometry}" || fail "window not 800x600: ${geometry}"

check_title_card "${WORK}" || fail "the title card is not as on Linux"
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
