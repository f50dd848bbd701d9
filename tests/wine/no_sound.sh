#!/usr/bin/env bash
# Without any sound driver in Wine (waveOut has no device), tolvarinesk.exe runs on silently
# as the Linux program does: the window shows, the overlay advances, Esc ends it with status 1.
set -euo pipefail
source "$(dirname "$0")/common.bash"
start_display
use_sound none
start_program
first=$(read_overlay)
sleep 0.5
second=$(read_overlay)
[ "${second#time:}" -gt "${first#time:}" ] || fail "time did not advance: ${first} then ${second}"
xdotool key Escape
wait_program 10
[ "${EXIT_STATUS}" -eq 1 ] || fail "exit status ${EXIT_STATUS} after Esc, expected 1"
echo "ok: silent, ${first}, ${second}, Esc -> 1"
