#!/usr/bin/env bash
# Without a display the window cannot be had: the program ends at once with status 1 and
# writes nothing to its output, also when SDL is told to draw offscreen or nowhere.
set -euo pipefail
source "$(dirname "$0")/common.bash"
trap cleanup EXIT
for driver in "" offscreen dummy; do
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY ${driver:+SDL_VIDEODRIVER=${driver}} timeout 20 \
        "${PROGRAM}" >"${WORK}/stdout" 2>"${WORK}/stderr" || status=$?
    [ "${status}" -eq 1 ] || fail "exit status ${status} without a display (${driver:-default}), expected 1"
    [ ! -s "${WORK}/stdout" ] || fail "program wrote to stdout (${driver:-default})"
done
echo "ok: no display -> 1"
