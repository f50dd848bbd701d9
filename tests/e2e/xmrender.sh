#!/usr/bin/env bash
# xmrender as a user runs it, on writer-made modules: the song once by default (to its end, all
# of its last row), --loop with --seconds, --bench, the progress bar on a terminal, a song that
# jumps back ending there; every output format read back through libsndfile; rate, channels,
# 24-bit and float samples, gain, --start and --fade; standard output into a pipe; a batch on
# two threads with a damaged module among good ones; stems summed against the mix; --info as
# text and JSON; and the command lines and files it must refuse.
#   bash tests/e2e/xmrender.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
BUILD=$(cd "$1" && pwd)
XMRENDER="${BUILD}/tools/xmrender"
CHECK="${BUILD}/tests/sound_check"
WORK=$(mktemp -d)
trap 'rm -rf "${WORK}"' EXIT

fail()
{
    echo "FAIL: $*" >&2
    exit 1
}

# Runs xmrender and fails the test when it does not succeed.
render()
{
    "${XMRENDER}" "$@" 2>"${WORK}/err" || fail "xmrender $*: $(cat "${WORK}/err")"
}

# Runs xmrender, expects exit status $1 and a message matching $2 on standard error.
refused()
{
    local want=$1 message=$2 status=0
    shift 2
    "${XMRENDER}" "$@" >"${WORK}/stdout" 2>"${WORK}/err" || status=$?
    [ "${status}" = "${want}" ] || fail "xmrender $*: status ${status}, want ${want}: $(cat "${WORK}/err")"
    grep -q -- "${message}" "${WORK}/err" || fail "xmrender $*: '$(cat "${WORK}/err")' lacks '${message}'"
}

# "FORMAT SUBTYPE CHANNELS RATE FRAMES" of a sound file, read back through libsndfile.
format_of()
{
    "${CHECK}" "$1" | cut -d' ' -f1-5
}

"${BUILD}/tests/xm_fixture" "${WORK}/song.xm"
# 2 patterns x 16 rows x 6 ticks of 882 frames, played once to the end of its last row.
ONCE=$((32 * 6 * 882))

# [SECTION] The song's length, --loop, --bench, the progress bar

render "${WORK}/song.xm" -o "${WORK}/once.wav"
[ "$(format_of "${WORK}/once.wav")" = "wav pcm16 2 44100 ${ONCE}" ] ||
    fail "once.wav: $(format_of "${WORK}/once.wav"), want ${ONCE} frames of 16-bit stereo"
grep -q "note" "${WORK}/err" && fail "a note for a song that ends: $(cat "${WORK}/err")"
grep -qx "xmrender: wrote 3.8 s to ${WORK}/once.wav" "${WORK}/err" || fail "summary: $(cat "${WORK}/err")"

render "${WORK}/song.xm" -o "${WORK}/loop.wav" --loop --seconds=5
[ "$(format_of "${WORK}/loop.wav")" = "wav pcm16 2 44100 220500" ] || fail "loop.wav: $(format_of "${WORK}/loop.wav")"
python3 -c 'import sys, wave
a, b = wave.open(sys.argv[1]), wave.open(sys.argv[2])
n = a.getnframes()
if a.readframes(n) != b.readframes(n): sys.exit("looping changed the first pass")
b.setpos(200000)
if not any(b.readframes(1000)): sys.exit("silence after the restart")' "${WORK}/once.wav" "${WORK}/loop.wav"

last=$("${XMRENDER}" "${WORK}/song.xm" --bench | tail -n 1)
[[ "${last}" =~ ^[0-9]+\.[0-9]+\ seconds\ of\ audio\ per\ CPU\ second$ ]] || fail "--bench ended with '${last}'"

# A terminal gets a progress bar; a pipe does not.
script -qefc "'${XMRENDER}' '${WORK}/song.xm' -o '${WORK}/tty.wav'" /dev/null >"${WORK}/tty" 2>&1 ||
    fail "render on a terminal failed"
grep -q '\] *[0-9]*%' "${WORK}/tty" || fail "no progress bar on a terminal: $(cat -v "${WORK}/tty")"
render "${WORK}/song.xm" -o "${WORK}/pipe.wav"
grep -q '%' "${WORK}/err" && fail "progress bar into a pipe"

# A song whose last row jumps back to its first order ends there, after one pass: 4 patterns
# of 64 rows at speed 4, 140 BPM (787 frames a tick), under either rule set.
"${BUILD}/bench/make_busy_module" 4 "${WORK}/jumpback.xm" jumpback
PASS=$((4 * 64 * 4 * 787))
for rules in ft2 native; do
    render "${WORK}/jumpback.xm" --rules "${rules}" -o "${WORK}/jumpback.wav"
    [ "$(format_of "${WORK}/jumpback.wav")" = "wav pcm16 2 44100 ${PASS}" ] ||
        fail "jumpback ${rules}: $(format_of "${WORK}/jumpback.wav"), want ${PASS} frames"
done

# [SECTION] Every format, chosen by extension or by --format, read back

for f in "wav wav pcm16" "flac flac pcm16" "ogg oga vorbis" "opus oga opus" "mp3 m1a mp3" \
    "aiff aiff pcm16"; do
    read -r ext name subtype <<<"${f}"
    render "${WORK}/song.xm" -o "${WORK}/out.${ext}"
    read -r got_name got_subtype channels rate frames peak <<<"$("${CHECK}" "${WORK}/out.${ext}")"
    [ "${got_name} ${got_subtype} ${channels}" = "${name} ${subtype} 2" ] ||
        fail "out.${ext} reads back as ${got_name} ${got_subtype} ${channels}"
    [ "${peak}" -gt 1000 ] || fail "out.${ext} is silent (peak ${peak})"
    # Opus encodes at 48 kHz only: its default rate. MP3 may pad its last frame.
    want_rate=44100 want_frames=${ONCE}
    if [ "${ext}" = opus ]; then want_rate=48000 want_frames=$((32 * 6 * 960)); fi
    [ "${rate}" = "${want_rate}" ] || fail "out.${ext}: ${rate} Hz"
    if [ "${ext}" = mp3 ]; then
        [ "${frames}" -ge "${want_frames}" ] && [ "${frames}" -lt $((want_frames + 4000)) ] ||
            fail "out.mp3: ${frames} frames"
    else
        [ "${frames}" = "${want_frames}" ] || fail "out.${ext}: ${frames} frames, want ${want_frames}"
    fi
done
# The lossless ones hold exactly what WAV holds; so does headerless raw PCM.
for ext in flac aiff; do
    [ "$("${CHECK}" --diff "${WORK}/once.wav" "${WORK}/out.${ext}")" = 0 ] || fail "${ext} differs from wav"
done
render "${WORK}/song.xm" -o "${WORK}/out.raw"
tail -c +45 "${WORK}/once.wav" | cmp - "${WORK}/out.raw" || fail "raw differs from the WAV's data"
# --format wins over a name without extension; an extension names its format.
render "${WORK}/song.xm" -o "${WORK}/noext" --format flac
[ "$(head -c 4 "${WORK}/noext")" = fLaC ] || fail "--format flac did not write FLAC"
render "${WORK}/song.xm" -o "${WORK}/upper.FLAC" --seconds 1
[ "$(head -c 4 "${WORK}/upper.FLAC")" = fLaC ] || fail "upper.FLAC is not FLAC"

# [SECTION] Rate, channels, bits, gain, start and fade

render "${WORK}/song.xm" -o "${WORK}/mono.wav" --rate 22050 --channels 1
# 441 frames a tick at 22,050 Hz.
[ "$(format_of "${WORK}/mono.wav")" = "wav pcm16 1 22050 $((32 * 6 * 441))" ] ||
    fail "mono.wav: $(format_of "${WORK}/mono.wav")"
render "${WORK}/song.xm" -o "${WORK}/deep.flac" --bits 24
[ "$(format_of "${WORK}/deep.flac")" = "flac pcm24 2 44100 ${ONCE}" ] || fail "deep.flac: $(format_of "${WORK}/deep.flac")"
render "${WORK}/song.xm" -o "${WORK}/float.wav" --float
[ "$(format_of "${WORK}/float.wav")" = "wav float 2 44100 ${ONCE}" ] || fail "float.wav: $(format_of "${WORK}/float.wav")"
# 24-bit and float carry the same sound as 16-bit, to within 16-bit's rounding.
for f in deep.flac float.wav; do
    [ "$("${CHECK}" --diff "${WORK}/once.wav" "${WORK}/${f}")" -le 1 ] || fail "${f} differs from 16-bit"
done
render "${WORK}/song.xm" -o "${WORK}/quiet.wav" --gain -6.02
peak_full=$("${CHECK}" "${WORK}/once.wav" | cut -d' ' -f6)
peak_half=$("${CHECK}" "${WORK}/quiet.wav" | cut -d' ' -f6)
[ $((peak_full - 2 * peak_half)) -le 2 ] && [ $((peak_full - 2 * peak_half)) -ge -2 ] ||
    fail "--gain -6.02: peak ${peak_half}, half of ${peak_full} wanted"

# --start at order 1 or at its time (1.92 s) gives what the whole song has from there.
SECOND_HALF=$((16 * 6 * 882))
for start in 1 1/0 1.92s 0:01.920; do
    render "${WORK}/song.xm" -o "${WORK}/start.wav" --start "${start}"
    python3 -c 'import sys, wave
a, b, n = wave.open(sys.argv[1]), wave.open(sys.argv[2]), int(sys.argv[3])
a.setpos(a.getnframes() - n)
sys.exit(b.getnframes() != n or a.readframes(n) != b.readframes(n))' \
        "${WORK}/once.wav" "${WORK}/start.wav" "${SECOND_HALF}" || fail "--start ${start}"
done

# --fade 1 of a 3-second cut: the first 2 s as they were, then down to silence.
render "${WORK}/song.xm" -o "${WORK}/fade.wav" --seconds 3 --fade 1
python3 -c 'import sys, wave, array
a, b = wave.open(sys.argv[1]), wave.open(sys.argv[2])
if b.getnframes() != 132300: sys.exit("%d frames" % b.getnframes())
if a.readframes(88200) != b.readframes(88200): sys.exit("changed before the fade")
rest = array.array("h", b.readframes(44100))
if max(map(abs, rest[:8820])) < 4 * max(map(abs, rest[-8820:])): sys.exit("no fade")
if max(map(abs, rest[-20:])) > 100: sys.exit("not silent at the end")' \
    "${WORK}/once.wav" "${WORK}/fade.wav" || fail "--fade"

# [SECTION] Standard output, into a pipe

"${XMRENDER}" "${WORK}/song.xm" -o - 2>/dev/null | cat >"${WORK}/piped.raw"
cmp "${WORK}/piped.raw" "${WORK}/out.raw" || fail "-o - into a pipe differs from raw"
for ext in flac ogg mp3; do
    "${XMRENDER}" "${WORK}/song.xm" -o - --format "${ext}" 2>/dev/null | cat >"${WORK}/piped.${ext}"
    [ "$("${CHECK}" "${WORK}/piped.${ext}" | cut -d' ' -f3,4)" = "2 44100" ] || fail "piped ${ext} does not read back"
done
[ "$("${CHECK}" --diff "${WORK}/once.wav" "${WORK}/piped.flac")" = 0 ] || fail "piped flac differs"
status=0
"${XMRENDER}" "${WORK}/song.xm" -o - --format wav 2>"${WORK}/err" | cat >"${WORK}/stdout" || status=$?
[ "${status}" = 2 ] || fail "wav into a pipe: status ${status}"
grep -q "wav cannot be written into a pipe; these can: flac, ogg, opus, mp3, raw" "${WORK}/err" ||
    fail "wav into a pipe: $(cat "${WORK}/err")"
# Standard output redirected to a file takes WAV, as a file does.
"${XMRENDER}" "${WORK}/song.xm" -o - --format wav >"${WORK}/redirected.wav" 2>/dev/null
cmp "${WORK}/redirected.wav" "${WORK}/once.wav" || fail "-o - --format wav into a file"

# [SECTION] Several modules, on two threads, with a damaged one among them

mkdir "${WORK}/batch" "${WORK}/out"
for i in 1 2 3 4; do cp "${WORK}/song.xm" "${WORK}/batch/m${i}.xm"; done
printf '\000\000' | dd of="${WORK}/batch/m3.xm" bs=1 seek=64 conv=notrunc 2>/dev/null  # song length 0
status=0
"${XMRENDER}" -j 2 "${WORK}"/batch/m{1,2,3,4}.xm "${WORK}/missing.xm" -o "${WORK}/out/" \
    2>"${WORK}/err" || status=$?
[ "${status}" = 1 ] || fail "a batch with failures: status ${status}"
# One line per file, in the command line's order, then the count.
[ "$(sed -n 1p "${WORK}/err")" = "xmrender: wrote 3.8 s to ${WORK}/out/m1.wav" ] || fail "batch line 1: $(cat "${WORK}/err")"
[ "$(sed -n 2p "${WORK}/err")" = "xmrender: wrote 3.8 s to ${WORK}/out/m2.wav" ] || fail "batch line 2: $(cat "${WORK}/err")"
sed -n 3p "${WORK}/err" | grep -q "^xmrender: '${WORK}/batch/m3.xm' is a damaged or unsupported XM module: ." ||
    fail "batch line 3: $(cat "${WORK}/err")"
[ "$(sed -n 4p "${WORK}/err")" = "xmrender: wrote 3.8 s to ${WORK}/out/m4.wav" ] || fail "batch line 4: $(cat "${WORK}/err")"
sed -n 5p "${WORK}/err" | grep -q "^xmrender: cannot open '${WORK}/missing.xm': No such file" ||
    fail "batch line 5: $(cat "${WORK}/err")"
[ "$(sed -n 6p "${WORK}/err")" = "xmrender: 2 of 5 files failed" ] || fail "batch count: $(cat "${WORK}/err")"
[ -e "${WORK}/out/m3.wav" ] && fail "a file for the damaged module"
for i in 1 2 4; do cmp "${WORK}/out/m${i}.wav" "${WORK}/once.wav" || fail "batch m${i}.wav differs"; done
# A name pattern, and a module from standard input.
render "${WORK}/batch/m1.xm" - -o "${WORK}/out/%b-again.ogg" <"${WORK}/song.xm"
[ -s "${WORK}/out/m1-again.ogg" ] && [ -s "${WORK}/out/stdin-again.ogg" ] || fail "%b: $(ls "${WORK}/out")"

# [SECTION] Stems: each channel alone, all of the mix's length, summing to the mix

render "${WORK}/jumpback.xm" --seconds 4 -o "${WORK}/mix.wav"
render "${WORK}/jumpback.xm" --seconds 4 --stems -j 2 -o "${WORK}/stem.wav"
[ "$(ls "${WORK}"/stem-ch0*.wav | wc -l)" = 4 ] || fail "not 4 stems: $(ls "${WORK}")"
for c in 1 2 3 4; do
    read -r _ _ channels _ frames peak <<<"$("${CHECK}" "${WORK}/stem-ch0${c}.wav")"
    [ "${frames}" = 176400 ] || fail "stem ${c}: ${frames} frames"
    [ "${peak}" -gt 100 ] || fail "stem ${c} is silent"
done
# Each stem rounds on its own: 16-bit stems are within a step each of the mix's sum.
[ "$("${CHECK}" --sum "${WORK}/mix.wav" "${WORK}"/stem-ch0*.wav)" -le 4 ] || fail "16-bit stems do not sum to the mix"
render "${WORK}/jumpback.xm" --seconds 4 --float -o "${WORK}/mixf.wav"
render "${WORK}/jumpback.xm" --seconds 4 --float --stems -o "${WORK}/%c-stemf.wav"
[ "$("${CHECK}" --sum "${WORK}/mixf.wav" "${WORK}"/0?-stemf.wav)" = 0 ] || fail "float stems do not sum to the mix"

# [SECTION] --info, as text and as JSON

"${XMRENDER}" "${WORK}/jumpback.xm" "${WORK}/song.xm" --info >"${WORK}/info"
for line in "title:       busy 4" "tracker:     FastTracker v2.00" "orders:      4" \
    "channels:    4" "patterns:    4" "instruments: 4" "samples:     4" "rules:       ft2" \
    "length:      0:18.274" "title:       XMPLAY FIXTURE" "instrument 1: square" \
    "  sample 1: square 32"; do
    grep -qx -- "${line}" "${WORK}/info" || fail "--info lacks '${line}': $(cat "${WORK}/info")"
done
"${XMRENDER}" "${WORK}/jumpback.xm" --info --rules native | grep -qx "rules:       native" ||
    fail "--info --rules native"
"${XMRENDER}" "${WORK}/song.xm" "${WORK}/jumpback.xm" --info --json >"${WORK}/json"
python3 -c 'import sys, json
lines = open(sys.argv[1]).read().splitlines()
a, b = json.loads(lines[0]), json.loads(lines[1])
assert len(lines) == 2
assert a["title"] == "XMPLAY FIXTURE" and a["tracker"] == "FastTracker v2.00", a
assert a["channels"] == 2 and a["length_ms"] == 3840 and a["rules"] == "ft2", a
assert a["instruments"] == [{"number": 1, "name": "square", "samples": [{"number": 1, "name": "square 32"}]}], a
assert b["title"] == "busy 4" and b["instrument_count"] == 4 and b["length_ms"] == 18274, b' \
    "${WORK}/json" || fail "--info --json: $(cat "${WORK}/json")"

# [SECTION] What it refuses: a clear message, status 1 for a file, 2 for the command line

head -c 3000 /dev/urandom >"${WORK}/junk.xm"
refused 1 "'${WORK}/junk.xm' is not an XM module: it does not begin with" "${WORK}/junk.xm" -o "${WORK}/junk.wav"
[ -e "${WORK}/junk.wav" ] && fail "junk.wav written"
refused 1 "cannot open '${WORK}/missing.xm': No such file" "${WORK}/missing.xm" -o "${WORK}/x.wav"
refused 1 "cannot write ${WORK}/no/such/dir.wav" "${WORK}/song.xm" -o "${WORK}/no/such/dir.wav"
refused 1 "no order position 9 (the song has 2)" "${WORK}/song.xm" -o "${WORK}/x.wav" --start 9
refused 2 "no output" "${WORK}/song.xm"
refused 2 "option '-o' needs a value" "${WORK}/song.xm" -o
refused 2 "unknown option '--bogus'" "${WORK}/song.xm" --bogus -o "${WORK}/x.wav"
refused 2 "--seconds wants a number above 0, not '-3'" "${WORK}/song.xm" -o "${WORK}/x.wav" --seconds=-3
refused 2 "no format has that extension; the formats are wav, flac, ogg, opus, mp3, aiff, raw" \
    "${WORK}/song.xm" -o "${WORK}/song.mp4"
refused 2 "'${WORK}/x.wav' names wav, --format says flac" "${WORK}/song.xm" -o "${WORK}/x.wav" -f flac
refused 2 "flac has no float samples" "${WORK}/song.xm" -o "${WORK}/x.flac" --float
refused 2 "opus takes only the rates" "${WORK}/song.xm" -o "${WORK}/x.opus" --rate 44100
refused 2 "2 modules into one file" "${WORK}/song.xm" "${WORK}/song.xm" -o "${WORK}/x.wav"
refused 2 "would both be written to '${WORK}/out/song.wav'" "${WORK}/song.xm" "${WORK}/song.xm" -o "${WORK}/out/"
refused 2 "--fade fades out the end of a --seconds cut" "${WORK}/song.xm" -o "${WORK}/x.wav" --fade 1
refused 2 "--rules is ft2 or native, not 'fast'" "${WORK}/song.xm" --info --rules fast
[ -e "${WORK}/x.wav" ] && fail "a refused command line wrote a file"

# A file whose name begins with '-' after --; the version and the help.
cp "${WORK}/song.xm" "${WORK}/-dash.xm"
(cd "${WORK}" && "${XMRENDER}" -o dash.wav -- -dash.xm 2>/dev/null) || fail "-- before a file named -dash.xm"
"${XMRENDER}" --version | grep -qx "xmrender (Tolvarinesk) [0-9]*\.[0-9]*\.[0-9]*" || fail "--version"
"${XMRENDER}" --help | grep -q -- "--stems" || fail "--help lacks --stems"
echo "xmrender: all checks passed"
