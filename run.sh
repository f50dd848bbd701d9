#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. Without a display it runs the
# program on a virtual one (Xvfb) with SDL's disk audio driver, saves a screenshot to
# out/screenshot.png after a few seconds and the sound it played to out/sound.wav, presses Esc
# and reports the exit status (always 1, by design).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh linux
cmake --preset release >/dev/null
# Only what the program needs: the tools, tests and benchmarks are ./test.sh's to build.
cmake --build --preset release --target tolvarinesk
PROGRAM=build/release/tolvarinesk

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "${PROGRAM}"
fi

echo "No display: running tolvarinesk on a virtual one (Xvfb)."
source scripts/xvfb.sh
start_xvfb
mkdir -p out
rm -f out/sound.raw out/sound.wav
# SDL announces its disk driver on stderr as if it were an error; the rest of stderr shows.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=out/sound.raw "${PROGRAM}" \
    2> >(grep -v -e 'disk i/o audio driver' -e 'Writing to file \[out/sound.raw\]' >&2) &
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

# The disk driver wrote the raw 16-bit stereo stream; a WAV header makes it playable.
le32()
{
    # shellcheck disable=SC2059  # the inner printf builds the escapes the outer one writes
    printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) \
        $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"
}
if [ -s out/sound.raw ]; then
    bytes=$(($(stat -c %s out/sound.raw) / 4 * 4))
    {
        printf 'RIFF'; le32 $((36 + bytes)); printf 'WAVEfmt '; le32 16
        printf '\x01\x00\x02\x00'; le32 44100; le32 176400; printf '\x04\x00\x10\x00'
        printf 'data'; le32 "${bytes}"
        head -c "${bytes}" out/sound.raw
    } >out/sound.wav
    rm -f out/sound.raw
    echo "Saved the $((bytes / 176400)) seconds of sound it played: out/sound.wav"
else
    echo "The program played no sound."
fi
