#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. Without a display it runs the
# program on a virtual one (Xvfb), saves a screenshot to out/screenshot.png after a few
# seconds, presses Esc and reports the exit status (always 1, by design).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
PROGRAM=build/release/tolvarinesk

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "${PROGRAM}"
fi

echo "No display: running tolvarinesk on a virtual one (Xvfb)."
source tools/xvfb.sh
start_xvfb
mkdir -p out
"${PROGRAM}" &
pid=$!
if ! timeout 30 xdotool search --sync --onlyvisible --name '^fis$' >/dev/null; then
    kill "${pid}" 2>/dev/null || true
    echo "The program's window did not appear." >&2
    exit 1
fi
sleep 4
xwd -root -silent | convert xwd:- -crop 800x600+0+0 +repage out/screenshot.png
echo "Saved what the window showed after 4 seconds: out/screenshot.png"
xdotool key Escape
status=0
wait "${pid}" || status=$?
echo "Pressed Esc; tolvarinesk ended with exit status ${status} (it always ends with 1)."
