#!/usr/bin/env bash
# xmrender on writer-made modules: the song once by default (to its end, all of its last row),
# --loop with --seconds, FLAC by extension, --bench, the progress bar on a terminal, a song that
# jumps back ending there, --info, --rules, and the files and options it must refuse.
#   bash tests/e2e/xmrender.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
BUILD=$(cd "$1" && pwd)
XMRENDER="${BUILD}/tools/xmrender"
WORK=$(mktemp -d)
trap 'rm -rf "${WORK}"' EXIT

fail()
{
    echo "FAIL: $*" >&2
    exit 1
}

# Prints "channels rate bytes_per_value frames" of a WAV file.
wav_format()
{
    python3 -c 'import sys, wave
w = wave.open(sys.argv[1])
print(w.getnchannels(), w.getframerate(), w.getsampwidth(), w.getnframes())' "$1"
}

# Nonzero when the first $3 frames of two WAV files differ.
same_start()
{
    python3 -c 'import sys, wave
a, b, n = wave.open(sys.argv[1]), wave.open(sys.argv[2]), int(sys.argv[3])
sys.exit(a.readframes(n) != b.readframes(n))' "$1" "$2" "$3"
}

"${BUILD}/tests/xm_fixture" "${WORK}/song.xm"
# 2 patterns x 16 rows x 6 ticks of 882 frames, played once to the end of its last row.
ONCE=$((32 * 6 * 882))

"${XMRENDER}" "${WORK}/song.xm" -o "${WORK}/once.wav" 2>"${WORK}/err" || fail "render failed: $(cat "${WORK}/err")"
[ "$(wav_format "${WORK}/once.wav")" = "2 44100 2 ${ONCE}" ] ||
    fail "once.wav: $(wav_format "${WORK}/once.wav"), want 2 44100 2 ${ONCE}"
grep -q "note" "${WORK}/err" && fail "a note for a song that ends: $(cat "${WORK}/err")"

"${XMRENDER}" "${WORK}/song.xm" -o "${WORK}/loop.wav" --loop --seconds 5 2>/dev/null
[ "$(wav_format "${WORK}/loop.wav")" = "2 44100 2 220500" ] || fail "loop.wav: $(wav_format "${WORK}/loop.wav")"
same_start "${WORK}/once.wav" "${WORK}/loop.wav" "${ONCE}" || fail "looping changed the first pass"
python3 -c 'import sys, wave
w = wave.open(sys.argv[1]); w.setpos(200000)
sys.exit(not any(w.readframes(1000)))' "${WORK}/loop.wav" || fail "silence after the restart"

"${XMRENDER}" "${WORK}/song.xm" -o "${WORK}/once.FLAC" --seconds 1 2>/dev/null
[ "$(head -c 4 "${WORK}/once.FLAC")" = "fLaC" ] || fail "once.FLAC is not FLAC"

last=$("${XMRENDER}" "${WORK}/song.xm" --bench | tail -n 1)
[[ "${last}" =~ ^[0-9]+\.[0-9]+\ seconds\ of\ audio\ per\ CPU\ second$ ]] || fail "--bench ended with '${last}'"

# A terminal gets a progress bar; a pipe does not.
script -qefc "'${XMRENDER}' '${WORK}/song.xm' -o '${WORK}/tty.wav'" /dev/null >"${WORK}/tty" 2>&1 ||
    fail "render on a terminal failed"
grep -q '\] *[0-9]*%' "${WORK}/tty" || fail "no progress bar on a terminal: $(cat -v "${WORK}/tty")"
grep -q '%' "${WORK}/err" && fail "progress bar into a pipe"

# A song whose last row jumps back to its first order ends there, after one pass: 4 patterns
# of 64 rows at speed 4, 140 BPM (787 frames a tick), under either rule set; --info says so.
"${BUILD}/bench/make_busy_module" 4 "${WORK}/jumpback.xm" jumpback
PASS=$((4 * 64 * 4 * 787))
for rules in ft2 native; do
    "${XMRENDER}" "${WORK}/jumpback.xm" --rules "${rules}" -o "${WORK}/jumpback.wav" 2>"${WORK}/err" ||
        fail "jumpback ${rules}: $(cat "${WORK}/err")"
    [ "$(wav_format "${WORK}/jumpback.wav")" = "2 44100 2 ${PASS}" ] ||
        fail "jumpback ${rules}: $(wav_format "${WORK}/jumpback.wav"), want ${PASS} frames"
    grep -q "note" "${WORK}/err" && fail "a note for a song that ends: $(cat "${WORK}/err")"
done
"${XMRENDER}" "${WORK}/jumpback.xm" --info >"${WORK}/info"
for line in "title:       busy 4" "orders:      4" "channels:    4" "patterns:    4" \
    "instruments: 4" "samples:     4" "rules:       ft2" "length:      0:18.274"; do
    grep -qx "${line}" "${WORK}/info" || fail "--info lacks '${line}': $(cat "${WORK}/info")"
done
"${XMRENDER}" "${WORK}/jumpback.xm" --info --rules native | grep -qx "rules:       native" ||
    fail "--info --rules native"
if "${XMRENDER}" "${WORK}/song.xm" --info --rules fast 2>"${WORK}/err"; then fail "--rules fast accepted"; fi
grep -q "ft2 or native" "${WORK}/err" || fail "--rules fast: $(cat "${WORK}/err")"

# Refused: not a module, no file, bad options. Clear message, nonzero status, no output.
head -c 3000 /dev/urandom >"${WORK}/junk.xm"
if "${XMRENDER}" "${WORK}/junk.xm" -o "${WORK}/junk.wav" 2>"${WORK}/err"; then fail "junk loaded"; fi
grep -q "junk.xm' is not an XM module" "${WORK}/err" || fail "junk: $(cat "${WORK}/err")"
[ -e "${WORK}/junk.wav" ] && fail "junk.wav written"
if "${XMRENDER}" "${WORK}/missing.xm" -o "${WORK}/x.wav" 2>"${WORK}/err"; then fail "missing file rendered"; fi
grep -q "cannot open" "${WORK}/err" || fail "missing: $(cat "${WORK}/err")"
if "${XMRENDER}" "${WORK}/song.xm" 2>/dev/null; then fail "no -o accepted"; fi
if "${XMRENDER}" "${WORK}/song.xm" -o "${WORK}/x.wav" --seconds -3 2>/dev/null; then fail "--seconds -3 accepted"; fi
if "${XMRENDER}" "${WORK}/song.xm" -o "${WORK}/no/such/dir.wav" 2>"${WORK}/err"; then fail "unwritable output"; fi
grep -q "cannot write" "${WORK}/err" || fail "unwritable: $(cat "${WORK}/err")"
echo "xmrender: all checks passed"
