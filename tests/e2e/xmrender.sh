#!/usr/bin/env bash
# xmrender as a user runs it, on writer-made modules: the song once by default (to its end, all
# of its last row), --loop with --seconds, --bench, the progress bar on a terminal, a song that
# jumps back ending there; every output format read back through libsndfile, with its tags;
# rate, channels, 24-bit and float samples, gain, quality, --start, --fade, mutes and solos;
# every streaming format through a pipe, decoded back by other decoders; nothing lost (an
# existing file, links, devices, a FIFO, a read-only folder, /dev/full, a signal mid-render);
# --normalize measured back; a batch on two threads with a damaged module among good ones;
# stems summed against the mix; playlists; --info and --json; and the command lines and files
# it must refuse.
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

# Each interpolation renders the whole song, and each sounds its own.
for mode in none cubic sinc; do
    render "${WORK}/song.xm" -o "${WORK}/${mode}.wav" --interpolation "${mode}"
    [ "$(format_of "${WORK}/${mode}.wav")" = "wav pcm16 2 44100 ${ONCE}" ] ||
        fail "${mode}.wav: $(format_of "${WORK}/${mode}.wav")"
    cmp -s "${WORK}/${mode}.wav" "${WORK}/once.wav" && fail "--interpolation ${mode} sounds as linear"
done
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
    render "${WORK}/jumpback.xm" --rules "${rules}" -o "${WORK}/jumpback-${rules}.wav"
    [ "$(format_of "${WORK}/jumpback-${rules}.wav")" = "wav pcm16 2 44100 ${PASS}" ] ||
        fail "jumpback ${rules}: $(format_of "${WORK}/jumpback-${rules}.wav"), want ${PASS} frames"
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
    # The tags, as libsndfile reads them back (FLAC's as flac's own tool lists them).
    if [ "${ext}" = flac ]; then
        metaflac --export-tags-to=- "${WORK}/out.flac" | sed 's/^TITLE=/title=/; s/^COMMENT=/comment=/; s/^ENCODER=/software=/' >"${WORK}/tags"
    else
        "${CHECK}" --tags "${WORK}/out.${ext}" >"${WORK}/tags"
    fi
    for tag in "title=XMPLAY FIXTURE" "comment=tracker: FastTracker v2.00" \
        "software=xmrender (Tolvarinesk) [0-9.]*, ft2 rules"; do
        grep -qx "${tag}\( (libsndfile.*)\)\?" "${WORK}/tags" || fail "out.${ext} lacks the tag '${tag}': $(cat "${WORK}/tags")"
    done
done
# MP3 carries the full ID3 tag first, where players look for it.
[ "$(head -c 3 "${WORK}/out.mp3")" = ID3 ] || fail "out.mp3 does not begin with an ID3 tag"
# The lossless ones hold exactly what WAV holds; so does headerless raw PCM.
for ext in flac aiff; do
    [ "$("${CHECK}" --diff "${WORK}/once.wav" "${WORK}/out.${ext}")" = 0 ] || fail "${ext} differs from wav"
done
render "${WORK}/song.xm" -o "${WORK}/out.raw"
python3 -c 'import sys, wave
w = wave.open(sys.argv[1])
sys.exit(w.readframes(w.getnframes()) != open(sys.argv[2], "rb").read())' "${WORK}/once.wav" "${WORK}/out.raw" ||
    fail "raw differs from the WAV's data"
# --format wins over a name without extension; an extension names its format.
render "${WORK}/song.xm" -o "${WORK}/noext" --format flac
[ "$(head -c 4 "${WORK}/noext")" = fLaC ] || fail "--format flac did not write FLAC"
render "${WORK}/song.xm" -o "${WORK}/upper.FLAC" --seconds 1
[ "$(head -c 4 "${WORK}/upper.FLAC")" = fLaC ] || fail "upper.FLAC is not FLAC"

# --quality: the lossy formats smaller at 0 than at 10; FLAC's levels hold the same sound.
for ext in ogg opus mp3; do
    render "${WORK}/song.xm" -o "${WORK}/q0.${ext}" --quality 0
    render "${WORK}/song.xm" -o "${WORK}/q10.${ext}" --quality 10
    [ "$(stat -c %s "${WORK}/q0.${ext}")" -lt "$(stat -c %s "${WORK}/q10.${ext}")" ] ||
        fail "${ext}: --quality 0 is not smaller than --quality 10"
done
for level in 0 8; do
    render "${WORK}/song.xm" -o "${WORK}/level${level}.flac" --quality "${level}"
    [ "$("${CHECK}" --diff "${WORK}/once.wav" "${WORK}/level${level}.flac")" = 0 ] || fail "flac level ${level} differs"
done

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

# --tempo 1 and --pitch 0 are the plain render; --tempo 2 plays the song in half the frames
# (ticks of 441 frames) and --tempo 0.5 in twice them; --pitch leaves the length.
render "${WORK}/song.xm" -o "${WORK}/paced.wav" --tempo 1 --pitch 0
cmp -s "${WORK}/once.wav" "${WORK}/paced.wav" || fail "--tempo 1 --pitch 0 differs from the plain render"
for pace in "2 $((ONCE / 2))" "0.5 $((ONCE * 2))"; do
    set -- ${pace}
    render "${WORK}/song.xm" -o "${WORK}/tempo$1.wav" --tempo "$1"
    [ "$(format_of "${WORK}/tempo$1.wav")" = "wav pcm16 2 44100 $2" ] ||
        fail "--tempo $1: $(format_of "${WORK}/tempo$1.wav")"
done
render "${WORK}/song.xm" -o "${WORK}/up.wav" --pitch 7.5
[ "$(format_of "${WORK}/up.wav")" = "wav pcm16 2 44100 ${ONCE}" ] || fail "--pitch: $(format_of "${WORK}/up.wav")"
cmp -s "${WORK}/once.wav" "${WORK}/up.wav" && fail "--pitch 7.5 sounds as the plain render"

# --start at order 1 or at its time (1.92 s) gives what the whole song has from there.
SECOND_HALF=$((16 * 6 * 882))
for start in 1 01/00 1.92s 0:01.920; do
    render "${WORK}/song.xm" -o "${WORK}/start.wav" --start "${start}" --force
    python3 -c 'import sys, wave
a, b, n = wave.open(sys.argv[1]), wave.open(sys.argv[2]), int(sys.argv[3])
a.setpos(a.getnframes() - n)
sys.exit(b.getnframes() != n or a.readframes(n) != b.readframes(n))' \
        "${WORK}/once.wav" "${WORK}/start.wav" "${SECOND_HALF}" || fail "--start ${start}"
done

# --start past the song's end is refused with the song's length; played on by --loop, it is not.
refused 1 "song.xm': --start 0:10.000 is past the song's end (it lasts 0:03.840)" \
    "${WORK}/song.xm" -o "${WORK}/late.wav" --start 10s
render "${WORK}/song.xm" -o "${WORK}/late.wav" --start 10s --loop --seconds 1

# --fade 1 fades the last second of whatever is rendered: of a 3-second cut, and of the song
# where it ends before --seconds: the frames before it as they were, then down to silence.
for cut in "3 132300" "120 ${ONCE}"; do
    read -r seconds frames <<<"${cut}"
    render "${WORK}/song.xm" -o "${WORK}/fade${seconds}.wav" --seconds "${seconds}" --fade 1
    python3 -c 'import sys, wave, array
a, b, n = wave.open(sys.argv[1]), wave.open(sys.argv[2]), int(sys.argv[3])
if b.getnframes() != n: sys.exit("%d frames" % b.getnframes())
if a.readframes(n - 44100) != b.readframes(n - 44100): sys.exit("changed before the fade")
rest = array.array("h", b.readframes(44100))
if max(map(abs, rest[:8820])) < 4 * max(map(abs, rest[-8820:])): sys.exit("no fade")
if max(map(abs, rest[-20:])) > 100: sys.exit("not silent at the end")' \
        "${WORK}/once.wav" "${WORK}/fade${seconds}.wav" "${frames}" || fail "--fade 1 --seconds ${seconds}"
done

# --solo 1 is the first stem; --mute 2 of two channels the same.
render "${WORK}/song.xm" -o "${WORK}/solo.wav" --solo 1
render "${WORK}/song.xm" -o "${WORK}/mute.wav" --mute 2
render "${WORK}/song.xm" -o "${WORK}/solo-stem.wav" --stems
for f in solo.wav mute.wav; do
    [ "$("${CHECK}" --diff "${WORK}/solo-stem-ch01.wav" "${WORK}/${f}")" = 0 ] || fail "${f} is not channel 1 alone"
done

# [SECTION] Standard output, into a pipe: every streaming format decodes back, by other decoders

"${XMRENDER}" "${WORK}/song.xm" -o - 2>/dev/null | cat >"${WORK}/piped.raw"
cmp "${WORK}/piped.raw" "${WORK}/out.raw" || fail "-o - into a pipe differs from raw"
# "FORMAT DECODER BYTES": the decoder reads the stream on standard input and writes 16-bit
# stereo; Opus decodes at 48 kHz, MP3 with the encoder's delay and padding (up to 4000 frames).
for f in "flac sox -t flac - -t s16 - @$((ONCE * 4))" "ogg sox -t ogg - -t s16 - @$((ONCE * 4))" \
    "opus opusdec --quiet - - @$((32 * 6 * 960 * 4))" "mp3 sox -t mp3 - -t s16 - @$((ONCE * 4))"; do
    ext=${f%% *} decoder=${f#* } want=${f##*@}
    decoder=${decoder% @*}
    "${XMRENDER}" "${WORK}/song.xm" -o - --format "${ext}" 2>/dev/null | tee "${WORK}/piped.${ext}" |
        ${decoder} 2>"${WORK}/err" | wc -c >"${WORK}/bytes"
    got=$(cat "${WORK}/bytes")
    if [ "${ext}" = mp3 ]; then
        [ "${got}" -ge "${want}" ] && [ "${got}" -lt $((want + 16000)) ] || fail "piped mp3 decodes to ${got} bytes"
    else
        [ "${got}" = "${want}" ] || fail "piped ${ext} decodes to ${got} bytes, want ${want}: $(cat "${WORK}/err")"
    fi
done
# A stream's header cannot hold the checksum of what follows it: flac -t warns of that, and passes.
flac -t --silent "${WORK}/piped.flac" 2>/dev/null || fail "flac -t refuses the piped FLAC"
[ "$("${CHECK}" --diff "${WORK}/once.wav" "${WORK}/piped.flac")" = 0 ] || fail "piped flac differs"
status=0
"${XMRENDER}" "${WORK}/song.xm" -o - --format wav 2>"${WORK}/err" | cat >"${WORK}/stdout" || status=$?
[ "${status}" = 2 ] || fail "wav into a pipe: status ${status}"
grep -q "wav cannot be written into a pipe; these can: flac, ogg, opus, mp3, raw" "${WORK}/err" ||
    fail "wav into a pipe: $(cat "${WORK}/err")"
# Standard output redirected to a file takes WAV, as a file does; one opened to append does not.
"${XMRENDER}" "${WORK}/song.xm" -o - --format wav >"${WORK}/redirected.wav" 2>/dev/null
cmp "${WORK}/redirected.wav" "${WORK}/once.wav" || fail "-o - --format wav into a file"
status=0
"${XMRENDER}" "${WORK}/song.xm" -o - --format wav >>"${WORK}/redirected.wav" 2>"${WORK}/err" || status=$?
[ "${status}" = 2 ] && grep -q "wav cannot be written into a pipe" "${WORK}/err" ||
    fail "-o - --format wav appended to a file: status ${status}: $(cat "${WORK}/err")"

# [SECTION] Nothing lost: what exists, links, devices, FIFOs, read-only folders, signals

# An existing file is left as it is without --force, and replaced with it.
echo "keep me" >"${WORK}/kept.wav"
refused 1 "'${WORK}/kept.wav' exists; --force replaces it" "${WORK}/song.xm" -o "${WORK}/kept.wav"
[ "$(cat "${WORK}/kept.wav")" = "keep me" ] || fail "an existing file was changed without --force"
render "${WORK}/song.xm" -o "${WORK}/kept.wav" --force
cmp "${WORK}/kept.wav" "${WORK}/once.wav" || fail "--force did not replace the file"
# A link is followed: the file it names is written, and the link stays a link; a dangling
# link makes the file it names.
echo "keep me" >"${WORK}/named.wav"
ln -s named.wav "${WORK}/link.wav"
refused 1 "'${WORK}/link.wav' names '${WORK}/named.wav', which exists; --force replaces it" \
    "${WORK}/song.xm" -o "${WORK}/link.wav"
render "${WORK}/song.xm" -o "${WORK}/link.wav" --force
[ -L "${WORK}/link.wav" ] && cmp "${WORK}/named.wav" "${WORK}/once.wav" || fail "the link's file was not replaced"
ln -s new-by-link.wav "${WORK}/dangling.wav"
render "${WORK}/song.xm" -o "${WORK}/dangling.wav"
[ -L "${WORK}/dangling.wav" ] && cmp "${WORK}/new-by-link.wav" "${WORK}/once.wav" || fail "a dangling link"
# A failing device (the full disk of /dev/full, itself or through a link): every format stops
# at its first failed write with the system's reason and status 1; the device and link stay.
ln -s /dev/full "${WORK}/full"
for ext in wav flac ogg opus mp3 aiff raw; do
    refused 1 "writing '/dev/full' failed: No space left on device" "${WORK}/song.xm" -o /dev/full -f "${ext}"
    refused 1 "writing '${WORK}/full' failed: No space left on device" "${WORK}/song.xm" -o "${WORK}/full" -f "${ext}"
done
[ -L "${WORK}/full" ] && [ -c /dev/full ] || fail "the device or its link was removed"
for ext in mp3 flac raw; do
    status=0
    "${XMRENDER}" "${WORK}/song.xm" -o - -f "${ext}" >/dev/full 2>"${WORK}/err" || status=$?
    [ "${status}" = 1 ] && grep -q "writing standard output failed: No space left on device" "${WORK}/err" ||
        fail "-o - -f ${ext} >/dev/full: status ${status}: $(cat "${WORK}/err")"
done
# A FIFO is written in place and stays.
mkfifo "${WORK}/fifo"
cat "${WORK}/fifo" >"${WORK}/from-fifo.raw" &
render "${WORK}/song.xm" -o "${WORK}/fifo" -f raw
wait $!
[ -p "${WORK}/fifo" ] && cmp "${WORK}/from-fifo.raw" "${WORK}/out.raw" || fail "the FIFO"
# Missing folders are made; a render that fails leaves none it made behind.
render "${WORK}/song.xm" -o "${WORK}/made/for/it.flac"
[ -s "${WORK}/made/for/it.flac" ] || fail "no file in the folders made for it"
refused 1 "is not a module" "${WORK}/out.raw" -o "${WORK}/unmade/x.wav"
[ -e "${WORK}/unmade" ] && fail "a failed render left the folder it made"
# A read-only folder: the system's reason, and nothing left in it (as an ordinary user).
mkdir "${WORK}/readonly"
chmod 555 "${WORK}/readonly"
chmod 755 "${WORK}"
as_user=()
[ "$(id -u)" = 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
status=0
"${as_user[@]}" "${XMRENDER}" "${WORK}/song.xm" -o "${WORK}/readonly/x.wav" 2>"${WORK}/err" || status=$?
[ "${status}" = 1 ] && grep -q "cannot write '${WORK}/readonly/x.wav': Permission denied" "${WORK}/err" ||
    fail "a read-only folder: status ${status}: $(cat "${WORK}/err")"
[ -z "$(ls -A "${WORK}/readonly")" ] || fail "something was left in the read-only folder"
# SIGINT or SIGTERM mid-render: status 130 or 143, the unfinished file removed, the target as
# it was, and a folder made for it removed again.
for run in "INT 130 ${WORK}/long.wav" "TERM 143 ${WORK}/made-for-it/long.wav"; do
    read -r signal want target <<<"${run}"
    echo "keep me" >"${WORK}/long.wav"
    # Ten hours at 8 kHz, mono, band-limited: a render of seconds, where 600 s at the defaults
    # took a quarter of a second and ended before the signal came.
    "${XMRENDER}" "${WORK}/song.xm" --loop --seconds 36000 --rate 8000 --channels 1 \
        --interpolation sinc -o "${target}" --force 2>/dev/null &
    pid=$!
    for ((i = 0; i < 100; i++)); do
        compgen -G "$(dirname "${target}")/.long.wav.xmrender-*" >/dev/null && break
        sleep 0.05
    done
    sleep 0.2
    kill -s "${signal}" "${pid}" 2>/dev/null || true  # an xmrender that ended fails below
    status=0
    wait "${pid}" || status=$?
    [ "${status}" = "${want}" ] || fail "SIG${signal} mid-render: status ${status}, want ${want}"
    [ "$(cat "${WORK}/long.wav")" = "keep me" ] || fail "SIG${signal} changed the target"
    compgen -G "$(dirname "${target}")/.long.wav.xmrender-*" >/dev/null && fail "SIG${signal} left the unfinished file"
done
[ -e "${WORK}/made-for-it" ] && fail "SIGTERM left the folder made for the file"
# Nothing else is left behind by all of the above.
compgen -G "${WORK}/.*.xmrender-*" >/dev/null && fail "temporary files left: $(ls -A "${WORK}")"

# [SECTION] --normalize, measured back by libebur128

# The song to -16 LUFS (the default) and to -23; to -5 its true peak holds it at -1 dBTP.
for target in "-16" "-23"; do
    option=--normalize
    [ "${target}" = -16 ] || option=--normalize=${target}
    render "${WORK}/song.xm" -o "${WORK}/loud${target}.wav" "${option}"
    read -r lufs peak <<<"$("${CHECK}" --loudness "${WORK}/loud${target}.wav")"
    awk -v l="${lufs}" -v t="${target}" 'BEGIN { exit !(l > t - 0.2 && l < t + 0.2) }' ||
        fail "--normalize to ${target}: ${lufs} LUFS measured back"
    grep -q "wrote 3.8 s to ${WORK}/loud${target}.wav, ${target}.0 LUFS (gain +[0-9.]* dB)$" "${WORK}/err" ||
        fail "--normalize: $(cat "${WORK}/err")"
done
render "${WORK}/jumpback.xm" -o "${WORK}/held.wav" --normalize=-5
read -r lufs peak <<<"$("${CHECK}" --loudness "${WORK}/held.wav")"
awk -v l="${lufs}" -v p="${peak}" 'BEGIN { exit !(l < -5.5 && p <= -0.95 && p > -1.5) }' ||
    fail "--normalize=-5: ${lufs} LUFS, true peak ${peak} dBTP"
grep -q "the true peak holds it at -1.0 dBTP" "${WORK}/err" || fail "held: $(cat "${WORK}/err")"
# Stems take the mix's one gain, so that they still sum to the normalised mix.
render "${WORK}/jumpback.xm" --seconds 4 --float --normalize -o "${WORK}/nmix.wav"
render "${WORK}/jumpback.xm" --seconds 4 --float --normalize --stems -o "${WORK}/nstem.wav"
[ "$("${CHECK}" --sum "${WORK}/nmix.wav" "${WORK}"/nstem-ch0?.wav)" = 0 ] || fail "normalised stems do not sum to the mix"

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
sed -n 3p "${WORK}/err" | grep -q "^xmrender: '${WORK}/batch/m3.xm' is a damaged or unsupported module: ." ||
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

# [SECTION] Subsongs: an order table of two songs of 16 rows each (B00 ends the first)

"${BUILD}/tests/xm_fixture" "${WORK}/two.xm" two-songs
render "${WORK}/two.xm" -o "${WORK}/two.wav"
render "${WORK}/two.xm" -o "${WORK}/second.wav" --subsong 1
render "${WORK}/two.xm" -o "${WORK}/each.wav" --subsong all
for f in two.wav second.wav each-song00.wav each-song01.wav; do
    [ "$(format_of "${WORK}/${f}")" = "wav pcm16 2 44100 $((ONCE / 2))" ] || fail "${f}: $(format_of "${WORK}/${f}")"
done
cmp -s "${WORK}/two.wav" "${WORK}/each-song00.wav" || fail "--subsong all: song 0 is not the plain render"
cmp -s "${WORK}/second.wav" "${WORK}/each-song01.wav" || fail "--subsong all: song 1 is not --subsong 1"
cmp -s "${WORK}/two.wav" "${WORK}/second.wav" && fail "--subsong 1 renders the first song"
# --normalize measures each song on its own (the second, a fourth higher, takes another gain).
render "${WORK}/two.xm" -o "${WORK}/nsecond.wav" --subsong 1 --normalize
render "${WORK}/two.xm" -o "${WORK}/neach.wav" --subsong all --normalize
cmp -s "${WORK}/nsecond.wav" "${WORK}/neach-song01.wav" ||
    fail "--subsong all --normalize: song 1 does not take its own gain"
"${XMRENDER}" "${WORK}/two.xm" --info >"${WORK}/info"
for line in "subsongs:    2" "subsong 0: order 00, 0:01.920" "subsong 1: order 01, 0:01.920"; do
    grep -qx -- "${line}" "${WORK}/info" || fail "--info lacks '${line}': $(cat "${WORK}/info")"
done
refused 1 "two.xm': no subsong 2 (the module has 2, counted from 0)" "${WORK}/two.xm" -o "${WORK}/x.wav" --subsong 2
refused 2 "--subsong is 0 to 255 or all, not 'one'" "${WORK}/two.xm" -o "${WORK}/x.wav" --subsong one

# [SECTION] --info, as text and as JSON

"${XMRENDER}" "${WORK}/jumpback.xm" "${WORK}/song.xm" --info >"${WORK}/info"
for line in "title:       busy 4" "tracker:     FastTracker v2.00" "orders:      4" \
    "channels:    4" "patterns:    4" "instruments: 4" "samples:     4" "rules:       ft2" \
    "length:      0:18.274" "title:       XMPLAY FIXTURE" "instrument 01: square" \
    "  sample 0: square 32" "restart:     00"; do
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
assert a["instruments"] == [{"number": 1, "name": "square", "samples": [{"number": 0, "name": "square 32"}]}], a
assert b["title"] == "busy 4" and b["instrument_count"] == 4 and b["length_ms"] == 18274, b' \
    "${WORK}/json" || fail "--info --json: $(cat "${WORK}/json")"
# A file that fails is a JSON object with its error.
status=0
"${XMRENDER}" "${WORK}/missing.xm" "${WORK}/song.xm" --info --json >"${WORK}/json" || status=$?
[ "${status}" = 1 ] || fail "--info --json with a missing file: status ${status}"
python3 -c 'import sys, json
a, b = [json.loads(l) for l in open(sys.argv[1])]
assert a == {"file": sys.argv[2], "error": "cannot open \x27%s\x27: No such file or directory" % sys.argv[2]}, a
assert b["title"] == "XMPLAY FIXTURE", b' "${WORK}/json" "${WORK}/missing.xm" || fail "--info --json error: $(cat "${WORK}/json")"

# [SECTION] --json without --info: how each file went, as JSON on standard output

status=0
"${XMRENDER}" "${WORK}/song.xm" "${WORK}/missing.xm" -o "${WORK}/json-out/%b.flac" --json \
    >"${WORK}/json" 2>"${WORK}/err" || status=$?
[ "${status}" = 1 ] && [ ! -s "${WORK}/err" ] || fail "--json: status ${status}: $(cat "${WORK}/err")"
python3 -c 'import sys, json
a, b = [json.loads(l) for l in open(sys.argv[1])]
assert a["file"].endswith("song.xm") and a["output"].endswith("json-out/song.flac"), a
assert a["format"] == "flac" and a["frames"] == int(sys.argv[2]) and a["seconds"] == 3.84, a
assert b["file"].endswith("missing.xm") and "No such file" in b["error"], b' "${WORK}/json" "${ONCE}" ||
    fail "--json: $(cat "${WORK}/json")"
[ "$("${CHECK}" --diff "${WORK}/once.wav" "${WORK}/json-out/song.flac")" = 0 ] || fail "--json wrote no file"
"${XMRENDER}" "${WORK}/song.xm" --bench --json | python3 -c 'import sys, json
a = json.loads(sys.stdin.read())
assert a["seconds"] == 3.84 and a["seconds_per_cpu_second"] > 0, a' || fail "--bench --json"
refused 2 "--json writes to standard output, which -o - takes" "${WORK}/song.xm" --json -o -

# [SECTION] Playlists: files relative to the playlist, comments left out, a URL reported

mkdir "${WORK}/list"
cp "${WORK}/song.xm" "${WORK}/list/a.xm"
cp "${WORK}/song.xm" "${WORK}/list/b.xm"
printf '#EXTM3U\r\n#EXTINF:4,first\r\na.xm\r\n\r\nhttp://example.org/c.xm\r\n%s\r\n' "${WORK}/list/b.xm" \
    >"${WORK}/list/songs.m3u"
status=0
"${XMRENDER}" "${WORK}/list/songs.m3u" -o "${WORK}/from-list/" 2>"${WORK}/err" || status=$?
[ "${status}" = 1 ] || fail "a playlist with a URL: status ${status}"
grep -q "songs.m3u' line 5: 'http://example.org/c.xm' is not a file; left out" "${WORK}/err" ||
    fail "the URL: $(cat "${WORK}/err")"
for m in a b; do
    cmp "${WORK}/from-list/${m}.wav" "${WORK}/once.wav" || fail "the playlist's ${m}.xm"
done

# [SECTION] What it refuses: a clear message, status 1 for a file, 2 for the command line

head -c 3000 /dev/urandom >"${WORK}/junk.xm"
refused 1 "'${WORK}/junk.xm' is not a module: no XM or MOD signature" "${WORK}/junk.xm" -o "${WORK}/junk.wav"
[ -e "${WORK}/junk.wav" ] && fail "junk.wav written"
refused 1 "cannot open '${WORK}/missing.xm': No such file" "${WORK}/missing.xm" -o "${WORK}/x.wav"
refused 1 "cannot write '${WORK}/kept.wav/x.wav': Not a directory" "${WORK}/song.xm" -o "${WORK}/kept.wav/x.wav"
mkdir "${WORK}/song"
refused 1 "'${WORK}/song' is a folder" "${WORK}/song.xm" -o "${WORK}/%b" -f wav
refused 1 "no order position 0A (the song has 2)" "${WORK}/song.xm" -o "${WORK}/x.wav" --start 0A
refused 2 "no output" "${WORK}/song.xm"
refused 2 "option '-o' needs a value" "${WORK}/song.xm" -o
refused 2 "unknown option '--bogus'" "${WORK}/song.xm" --bogus -o "${WORK}/x.wav"
refused 2 "--interpolation is linear, none, cubic or sinc, not 'spline'" "${WORK}/song.xm" -o "${WORK}/x.wav" --interpolation spline
refused 2 "--tempo is a factor from 0.25 to 4, not '8'" "${WORK}/song.xm" -o "${WORK}/x.wav" --tempo 8
refused 2 "--pitch is -12 to 12 semitones, not 'up'" "${WORK}/song.xm" -o "${WORK}/x.wav" --pitch up
refused 2 "--seconds wants a number above 0, not '-3'" "${WORK}/song.xm" -o "${WORK}/x.wav" --seconds=-3
refused 2 "no format has that extension; the formats are wav, flac, ogg, opus, mp3, aiff, raw" \
    "${WORK}/song.xm" -o "${WORK}/song.mp4"
refused 2 "'${WORK}/x.wav' names wav, --format says flac" "${WORK}/song.xm" -o "${WORK}/x.wav" -f flac
refused 2 "flac has no float samples" "${WORK}/song.xm" -o "${WORK}/x.flac" --float
refused 2 "opus takes only the rates" "${WORK}/song.xm" -o "${WORK}/x.opus" --rate 44100
refused 2 "2 modules into one file" "${WORK}/song.xm" "${WORK}/song.xm" -o "${WORK}/x.wav"
refused 2 "would both be written to '${WORK}/out/song.wav'" "${WORK}/song.xm" "${WORK}/song.xm" -o "${WORK}/out/"
refused 2 "--fade 2 is longer than --seconds 1" "${WORK}/song.xm" -o "${WORK}/x.wav" --fade 2 -s 1
refused 2 "--quality is for the compressed formats (flac, ogg, opus, mp3); wav is not compressed" \
    "${WORK}/song.xm" -o "${WORK}/x.wav" --quality 5
refused 2 "--quality of flac is its compression level, a whole number from 0 to 8" \
    "${WORK}/song.xm" -o "${WORK}/x.flac" --quality 9
refused 2 "--normalize finds the gain itself: not with --gain" "${WORK}/song.xm" -o "${WORK}/x.wav" --normalize --gain 3
refused 2 "--solo takes channels 1 to 32 as 1,3-5, not '33'" "${WORK}/song.xm" -o "${WORK}/x.wav" --solo 33
refused 2 "--rules is ft2 or native, not 'fast'" "${WORK}/song.xm" --info --rules fast
[ -e "${WORK}/x.wav" ] && fail "a refused command line wrote a file"

# A file whose name begins with '-' after --; the version and the help.
cp "${WORK}/song.xm" "${WORK}/-dash.xm"
(cd "${WORK}" && "${XMRENDER}" -o dash.wav -- -dash.xm 2>/dev/null) || fail "-- before a file named -dash.xm"
"${XMRENDER}" --version | grep -qx "xmrender (Tolvarinesk) [0-9]*\.[0-9]*\.[0-9]*" || fail "--version"
"${XMRENDER}" --help | grep -q -- "--stems" || fail "--help lacks --stems"
echo "xmrender: all checks passed"
