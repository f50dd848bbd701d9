#!/usr/bin/env bash
# Requests to close the window end tolvarinesk.exe with status 1: the close key combination
# (Alt+F4, which Windows' default window procedure turns into WM_CLOSE) and an X window
# manager's WM_DELETE_WINDOW, which Wine delivers the same way.
set -euo pipefail
source "$(dirname "$0")/common.bash"
start_display
use_sound null

start_program
sleep 0.5
xdotool key alt+F4  # to the window with the focus, as a user's keys go
wait_program 10
[ "${EXIT_STATUS}" -eq 1 ] || fail "exit status ${EXIT_STATUS} after Alt+F4, expected 1"

SEND_CLOSE_REQUEST=${LINUX_BUILD}/tests/send_close_request
[ -x "${SEND_CLOSE_REQUEST}" ] || fail "no ${SEND_CLOSE_REQUEST}: build the release preset first"
start_program
sleep 0.5
"${SEND_CLOSE_REQUEST}" "${WINDOW_ID}" || fail "could not send the close request"
wait_program 10
[ "${EXIT_STATUS}" -eq 1 ] || fail "exit status ${EXIT_STATUS} after a close request, expected 1"
echo "ok: Alt+F4 -> 1, WM_DELETE_WINDOW -> 1"
