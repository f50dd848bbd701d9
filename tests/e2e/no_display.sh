#!/usr/bin/env bash
# Without a display the window cannot be had: the program ends at once with status 1 and
# writes nothing to its output.
set -euo pipefail
source "$(dirname "$0")/common.bash"
trap cleanup EXIT
status=0
env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "${PROGRAM}" >"${WORK}/stdout" 2>"${WORK}/stderr" ||
    status=$?
[ "${status}" -eq 1 ] || fail "exit status ${status} without a display, expected 1"
[ ! -s "${WORK}/stdout" ] || fail "program wrote to stdout"
echo "ok: no display -> 1"
