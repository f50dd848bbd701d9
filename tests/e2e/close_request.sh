#!/usr/bin/env bash
# A window manager's close request (WM_DELETE_WINDOW) ends the program with status 1.
set -euo pipefail
source "$(dirname "$0")/common.bash"
start_display
start_program
sleep 0.5
"${BUILD_DIR}/tests/send_close_request" "${WINDOW_ID}" || fail "could not send the close request"
wait_program 10
[ "${EXIT_STATUS}" -eq 1 ] || fail "exit status ${EXIT_STATUS} after a close request, expected 1"
echo "ok: close request -> 1"
