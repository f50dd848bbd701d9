#!/usr/bin/env bash
# xmplay as a user runs it, on writer-made modules. In a real terminal (tmux) with SDL's dummy
# audio driver: the title and the status lines (time and length, order, pattern, row, speed,
# BPM, channels), the time advancing, pause, seeking by time and order position, mute and solo,
# loop on and off, the instrument list, restart, the next and previous file, q and Esc; the
# pattern view highlighting the row the status line names, sized to the terminal. With SDL's
# disk driver, an exact capture of the sound against xmrender's, at another rate, repeated,
# and read from standard input. Then the plain lines, --shuffle, --help, --version and the
# files and command lines it must refuse.
#   bash tests/e2e/xmplay.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
BUILD=$(cd "$1" && pwd)
XMPLAY="${BUILD}/tools/xmplay"
XMRENDER="${BUILD}/tools/xmrender"
FIXTURE="${BUILD}/tests/xm_fixture"
export SDL_AUDIODRIVER=dummy

WORK=$(mktemp -d)
SOCKET="tolv-xmplay-$$"
cleanup()
{
    tmux -L "${SOCKET}" kill-server 2>/dev/null || true
    rm -rf "${WORK}"
}
trap cleanup EXIT

fail()
{
    echo "FAIL: $*" >&2
    exit 1
}

"${FIXTURE}" "${WORK}/fixture.xm"
# The same song under other titles (the 20 name bytes at offset 17).
for name in second third; do
    cp "${WORK}/fixture.xm" "${WORK}/${name}.xm"
    printf '%-20s' "${name^^} FIXTURE" | dd of="${WORK}/${name}.xm" bs=1 seek=17 conv=notrunc 2>/dev/null
done

# [SECTION] Interactive, in tmux

tmux_() { tmux -L "${SOCKET}" "$@"; }
screen() { tmux_ capture-pane -p -t "${PANE:-xmplay}"; }
keys() { tmux_ send-keys -t "${PANE:-xmplay}" "$@"; }

wait_for()
{
    local pattern=$1 tenths=$((${2:-10} * 10))
    for ((i = 0; i < tenths; i++)); do
        screen | grep -q -- "${pattern}" && return 0
        sleep 0.1
    done
    screen >&2
    cat "${WORK}"/status* >&2 2>/dev/null || true
    fail "no '${pattern}' on the screen"
}

wait_gone()
{
    local pattern=$1
    for ((i = 0; i < 50; i++)); do
        screen | grep -q -- "${pattern}" || return 0
        sleep 0.1
    done
    screen >&2
    fail "'${pattern}' stays on the screen"
}

# Song time of the status line in whole seconds.
song_seconds()
{
    screen | sed -n 's/^\([0-9][0-9]*\):\([0-9][0-9]\) \/ 0:03  order .*/\1 \2/p' | tail -n 1 |
        awk '{ print $1 * 60 + $2 }'
}

wait_status()
{
    local file=$1
    for ((i = 0; i < 50; i++)); do
        [ -s "${file}" ] && return 0
        sleep 0.1
    done
    fail "xmplay did not end"
}

tmux_ -f /dev/null new-session -d -s xmplay -x 100 -y 12 \
    "env SDL_AUDIODRIVER=dummy '${XMPLAY}' --loop '${WORK}/fixture.xm' '${WORK}/second.xm' '${WORK}/third.xm'; echo \$? > '${WORK}/status'; sleep 60"

wait_for "XMPLAY FIXTURE"
# The fixture lasts 3.84 s: 0:03 is its length; 2 orders, 2 channels, speed 6 at 125 BPM.
wait_for "^0:0[0-9] / 0:03  order 0[01] of 2  pattern 0[01]  row 0[0-9A-F] of 16  speed 6  bpm 125  chan [0-2]/2$"
wait_for "^L [#-]* R [#-]*  vol 64  loop$"
first=$(song_seconds)
sleep 1.5
[ "$(song_seconds)" -gt "${first}" ] || fail "song time did not advance"

keys ' '
wait_for "vol 64  loop  paused"
paused_at=$(song_seconds)
sleep 1.5
[ "$(song_seconds)" -eq "${paused_at}" ] || fail "song time moved while paused"
keys ' '
wait_gone "paused"

# Up and down seek 10 s by time (the song loops, so 10 s on is past its length), . and , 1 s.
keys Up
wait_for "^0:1[0-9] / 0:03  order"
keys Down
wait_for "^0:0[0-9] / 0:03  order"
keys r
wait_for "^0:00 / 0:03  order 00 of 2" 2
keys ' ' . .
wait_for "^0:02 / 0:03  order 01 of 2" 2
keys , ' '
wait_for "^0:01 / 0:03" 2

# Left goes back from order 1 to order 0 (the song itself comes back there only after its 3.84 s).
wait_for "order 01 of 2" 5
keys Left
wait_for "order 00 of 2  pattern 00  row 0" 1

# Digits mute and unmute, u brings all back; s and a digit solo, and again bring all back.
keys 2
wait_for "loop  muted 2$"
keys 1
wait_for "loop  muted 1 2$"
keys 2
wait_for "loop  muted 1$"
keys u
wait_gone "muted"
keys s 2
wait_for "loop  muted 1$"
keys s 2
wait_gone "muted"

# l: the song ends at the end of this pass, then loops again.
keys l
wait_for "vol 64  once"
keys l
wait_for "vol 64  loop"

# i lists the instruments above the status lines; -, + the volume.
keys i
wait_for "^01 square$"
wait_for "^    0 square 32$"
keys - -
wait_for "vol 56"
# > and } set the tempo and pitch, shown while they differ from the song's own; < and {
# bring them back.
keys '>' '>' '}'
wait_for "vol 56  loop  tempo x1.10  pitch +1"
keys '<' '<' '{'
wait_gone "tempo"
wait_gone "pitch"

# h lists every key.
keys h
wait_for "^  m N Enter    mute or unmute channel N"
wait_for "^  q or Esc     stop and quit$"

# n: the next file; p: back to the one before. Keys in one burst are each acted on, the file
# changing between them: n n goes two files on, p Up back one and 10 s into it.
keys n n
wait_for "xmplay: THIRD FIXTURE"
wait_for "^0:0[0-9] / 0:03  order"
keys p Up
wait_for "xmplay: SECOND FIXTURE" 5
wait_for "^0:1[0-9] / 0:03  order" 5
keys p
wait_for "xmplay: XMPLAY FIXTURE" 5
keys q
wait_status "${WORK}/status"
[ "$(cat "${WORK}/status")" = 0 ] || fail "q quit with status $(cat "${WORK}/status")"

# Esc quits as well; an arrow key, an escape sequence too, does not.
tmux_ new-window -t xmplay -n esc \
    "env SDL_AUDIODRIVER=dummy '${XMPLAY}' --loop '${WORK}/fixture.xm'; echo \$? > '${WORK}/status2'; sleep 60"
PANE=xmplay:esc
wait_for "order [0-9][0-9] of 2"
keys Right Escape
wait_status "${WORK}/status2"
[ "$(cat "${WORK}/status2")" = 0 ] || fail "Esc did not quit with status 0"

# [SECTION] The pattern view: the row the status line names, highlighted; sized to the terminal

tmux_ new-window -t xmplay -n pattern \
    "env SDL_AUDIODRIVER=dummy '${XMPLAY}' --loop --pattern '${WORK}/fixture.xm'; sleep 60"
PANE=xmplay:pattern
tmux_ resize-window -t "${PANE}" -x 100 -y 20
wait_for "|channel 1    |channel 2"
sleep 0.5
keys ' '
wait_for "paused"
sleep 0.3
# The highlighted (reverse video) row and the status line's row, from one picture of the screen.
highlighted_row()
{
    tmux_ capture-pane -p -e -t "${PANE}" >"${WORK}/pane"
    status_row=$(sed -n 's/.*  row \([0-9A-F][0-9A-F]\) of 16  .*/\1/p' "${WORK}/pane")
    marked_row=$(grep $'\033\\[7m' "${WORK}/pane" | sed 's/.*\x1b\[7m\([0-9A-F][0-9A-F]\) |.*/\1/')
    [ -n "${status_row}" ] && [ "${status_row}" = "${marked_row}" ] ||
        fail "the status line says row '${status_row}', the view highlights '${marked_row}'"
    # The rows shown: those that begin with a row number and a cell.
    grep -c '^\(\x1b\[7m\)\?[0-9A-F][0-9A-F] |' "${WORK}/pane" || true
}
highlighted_row >"${WORK}/rows20"
# Move on a row at a time while paused: the view follows the seek.
keys .
sleep 0.3
highlighted_row >/dev/null
keys ' '
tmux_ resize-window -t "${PANE}" -x 100 -y 30
sleep 0.5
keys ' '
sleep 0.3
highlighted_row >"${WORK}/rows30"
[ "$(cat "${WORK}/rows30")" -gt "$(cat "${WORK}/rows20")" ] ||
    fail "the view did not grow with the terminal: $(cat "${WORK}/rows20") rows, then $(cat "${WORK}/rows30")"
# The view takes the terminal's height, the title and keys lines above it staying in sight.
[ "$(tmux_ capture-pane -p -t "${PANE}" | grep -c .)" -le 30 ] || fail "the view is taller than the terminal"
tmux_ capture-pane -p -t "${PANE}" | grep -q "xmplay: XMPLAY FIXTURE" || fail "the view covers the title"
keys q
PANE=xmplay

# [SECTION] Ctrl-Z and fg, a terminal resized and narrow, channels past 10, sideways

# Suspended from an interactive shell, xmplay gives the terminal back as it found it (lines
# read whole, echo, the cursor shown); resumed with fg it takes it again and reads single keys.
tmux_ new-window -t xmplay -n shell "env PS1='shell\$ ' bash --norc --noprofile -i"
PANE=xmplay:shell
wait_for '^shell\$'
keys "env SDL_AUDIODRIVER=dummy '${XMPLAY}' --loop '${WORK}/fixture.xm'" Enter
wait_for "order [0-9][0-9] of 2"
[ "$(tmux_ display -p -t "${PANE}" '#{cursor_flag}')" = 0 ] || fail "the cursor shows while playing"
keys C-z
wait_for "Stopped"
wait_for '^shell\$ *$'
[ "$(tmux_ display -p -t "${PANE}" '#{cursor_flag}')" = 1 ] || fail "the cursor stays hidden after Ctrl-Z"
keys "stty -a | grep -o -- '-\?icanon' | sed 's/^/mode: /'" Enter
wait_for "^mode: icanon$"
keys "fg" Enter
wait_for "^L [#-]* R [#-]*  vol 64  loop$"
keys ' '
wait_for "vol 64  loop  paused"
[ "$(tmux_ display -p -t "${PANE}" '#{cursor_flag}')" = 0 ] || fail "the cursor shows after fg"
# A resize lays the screen out again: the title and the status lines, whole.
tmux_ resize-window -t "${PANE}" -x 60 -y 12
wait_for "^0:0[0-9] / 0:03  order 0[01] of 2  pattern 0[01]  row 0[0-9A-F] of 16$"
keys q
wait_for '^shell\$ *$'

# A narrow terminal drops whole fields, the least important first: none is ever cut.
for width in 80 50 36 24 14; do
    tmux_ new-window -t xmplay -n "w${width}" \
        "env SDL_AUDIODRIVER=dummy '${XMPLAY}' --loop --mute 1,2 '${WORK}/fixture.xm'; sleep 60"
    PANE=xmplay:w${width}
    tmux_ resize-window -t "${PANE}" -x "${width}" -y 10
    wait_for "^[0-9]:[0-9][0-9] / 0:03"
    sleep 0.3
    screen | grep -A1 "^[0-9]:[0-9][0-9] / 0:03" | tail -n 2 >"${WORK}/lines"
    fields='\(  \(order [0-9A-F]\{2\}\( of 2\)\?\|pattern [0-9A-F]\{2\}\|row [0-9A-F]\{2\}\( of 16\)\?\|speed 6\|bpm 125\|chan [0-2]/2\)\)*'
    sed -n 1p "${WORK}/lines" | grep -qx "[0-9]:[0-9][0-9] / 0:03${fields}" ||
        fail "width ${width}: a field cut in '$(sed -n 1p "${WORK}/lines")'"
    fields='\(L [#-]* R [#-]*\|vol 64\|loop\|muted 1 2\|2 muted\)'
    sed -n 2p "${WORK}/lines" | grep -qx "${fields}\(  ${fields}\)*" ||
        fail "width ${width}: a field cut in '$(sed -n 2p "${WORK}/lines")'"
    [ "$(awk '{ if (length > m) m = length } END { print m }' "${WORK}/lines")" -lt "${width}" ] ||
        fail "width ${width}: a line fills the width: $(cat "${WORK}/lines")"
    # The mutes outlast the rest: at any width they are shown.
    sed -n 2p "${WORK}/lines" | grep -q "muted" || fail "width ${width}: the mutes dropped"
    keys q
done

# 32 channels: m and s take channel numbers past 10 (at once where no digit could follow, else
# with Enter); [ and ] move the pattern view sideways.
"${BUILD}/bench/make_busy_module" 32 "${WORK}/wide.xm"
tmux_ new-window -t xmplay -n wide \
    "env SDL_AUDIODRIVER=dummy '${XMPLAY}' --loop --pattern '${WORK}/wide.xm'; sleep 60"
PANE=xmplay:wide
tmux_ resize-window -t "${PANE}" -x 120 -y 20
wait_for "^   |channel 1    |channel 2 .*| +2[0-9]$"
keys m 1 7
wait_for "loop  muted 17$"
keys m 3 Enter
wait_for "loop  muted 3 17$"
keys s 3 2
wait_for "loop  muted 1-31$"
keys u ] ]
wait_for "^2< |channel 3    |channel 4 "
keys [
wait_for "^1< |channel 2    |channel 3 "
keys q
PANE=xmplay

# [SECTION] The sound, captured exactly (SDL's disk driver, as fast as it goes)

# Plays with the disk driver into $1, the rest of the arguments xmplay's.
capture()
{
    local out=$1
    shift
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="${out}" SDL_DISKAUDIODELAY=0 timeout 20 \
        "${XMPLAY}" "$@" >"${WORK}/capture.txt" 2>"${WORK}/capture.err" ||
        fail "xmplay $*: $(cat "${WORK}/capture.err")"
}

# Nonzero unless the raw PCM $2 is in the capture $1 from the capture's first sound on, with
# only silence after it.
same_sound()
{
    python3 -c 'import sys
c, r = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
def first(d):
    return next((i for i in range(0, len(d), 4) if d[i:i + 4] != bytes(4)), len(d))
at, want = first(c), r[first(r):]
sys.exit(not want or c[at:at + len(want)] != want or any(c[at + len(want):]))' "$1" "$2"
}

"${XMRENDER}" "${WORK}/fixture.xm" --rate 48000 -o - 2>/dev/null >"${WORK}/rendered.raw"
capture "${WORK}/captured.raw" --no-loop --rate 48000 "${WORK}/fixture.xm"
same_sound "${WORK}/captured.raw" "${WORK}/rendered.raw" || fail "the sound differs from xmrender's"
tail -n 1 "${WORK}/capture.txt" | grep -qx "end of song" || fail "no end of song: $(cat "${WORK}/capture.txt")"

# Standard input, from a pipe; --repeat 1 plays the song twice (as xmrender's loop for 7.68 s).
"${XMRENDER}" "${WORK}/fixture.xm" --loop --seconds 7.68 -o - 2>/dev/null >"${WORK}/twice.raw"
cat "${WORK}/fixture.xm" | capture "${WORK}/captured.raw" --repeat=1 -
same_sound "${WORK}/captured.raw" "${WORK}/twice.raw" || fail "--repeat 1 from standard input differs"
grep -q "XMPLAY FIXTURE  (standard input)" "${WORK}/capture.txt" || fail "no title for standard input"

# Several files in turn, each ending by itself (as they do by default), under the native rules
# too, in any order; from a playlist.
printf '#EXTM3U
fixture.xm
# the second
second.xm
' >"${WORK}/songs.m3u"
capture "${WORK}/captured.raw" --shuffle --rules native "${WORK}/songs.m3u"
grep -q "XMPLAY FIXTURE" "${WORK}/capture.txt" || fail "the first file did not play"
grep -q "SECOND FIXTURE" "${WORK}/capture.txt" || fail "the second file did not play"
[ "$(grep -c "end of song" "${WORK}/capture.txt")" = 2 ] || fail "not two ends of song"

# Mutes and solos from the command line: what xmrender renders with the same.
"${XMRENDER}" "${WORK}/fixture.xm" --solo 2 -o - 2>/dev/null >"${WORK}/solo.raw"
capture "${WORK}/captured.raw" --solo 2 "${WORK}/fixture.xm"
same_sound "${WORK}/captured.raw" "${WORK}/solo.raw" || fail "--solo 2 differs from xmrender's"
capture "${WORK}/captured.raw" --mute 1 "${WORK}/fixture.xm"
same_sound "${WORK}/captured.raw" "${WORK}/solo.raw" || fail "--mute 1 differs from xmrender's --solo 2"

# [SECTION] Plain lines when output is not a terminal, as they always were

status=0
timeout 20 "${XMPLAY}" --no-loop --volume 32 "${WORK}/fixture.xm" </dev/null >"${WORK}/plain.txt" ||
    status=$?
[ "${status}" = 0 ] || fail "--no-loop ended with status ${status}"
grep -q "XMPLAY FIXTURE" "${WORK}/plain.txt" || fail "no title in the plain lines"
grep -q "^0:02 / 0:03  order 0[01] row [0-9A-F][0-9A-F]  left [0-9]*% right [0-9]*%  vol 32$" \
    "${WORK}/plain.txt" || fail "no plain status line for 0:02: $(cat "${WORK}/plain.txt")"
tail -n 1 "${WORK}/plain.txt" | grep -q "end of song" || fail "no end of song"
if grep -q $'\033' "${WORK}/plain.txt"; then
    fail "control sequences in the plain lines"
fi

"${XMPLAY}" --help >"${WORK}/help.txt" || fail "--help failed"
for text in "--no-loop" "--repeat=N" "--shuffle" "--start=POS" "--rate=HZ" "--interpolation=I" \
    "--separation=PCT" "--pattern" "q or Esc" "up, down" "n, p" "1 ... 9, 0" "--rules=R"; do
    grep -q -- "${text}" "${WORK}/help.txt" || fail "--help lacks ${text}"
done
"${XMPLAY}" --version | grep -qx "xmplay (Tolvarinesk) [0-9]*\.[0-9]*\.[0-9]*" || fail "--version"

# [SECTION] Files and devices it must refuse: one line naming the file, status 1; 2 for the
# command line

echo "just some text, long enough to be read as a header" >"${WORK}/text.xm"
cp "${WORK}/fixture.xm" "${WORK}/damaged.xm"
printf '\000\000' | dd of="${WORK}/damaged.xm" bs=1 seek=64 conv=notrunc 2>/dev/null  # song length 0

expect_refusal()
{
    local want=$1 message=$2
    shift 2
    local status=0
    "$@" </dev/null >"${WORK}/out.txt" 2>"${WORK}/err.txt" || status=$?
    [ "${status}" = "${want}" ] || fail "$*: status ${status}, want ${want}"
    [ "$(grep -c . "${WORK}/err.txt")" -le 2 ] || fail "$*: more than a line: $(cat "${WORK}/err.txt")"
    grep -q -- "${message}" "${WORK}/err.txt" || fail "$*: '$(cat "${WORK}/err.txt")'"
}

expect_refusal 1 "cannot open '${WORK}/missing.xm': No such file" "${XMPLAY}" "${WORK}/missing.xm"
expect_refusal 1 "cannot read '${WORK}': Is a directory" "${XMPLAY}" "${WORK}"
expect_refusal 1 "'${WORK}/text.xm' is not a module: no XM or MOD signature" "${XMPLAY}" "${WORK}/text.xm"
expect_refusal 1 "'${WORK}/damaged.xm' is a damaged or unsupported module: ." "${XMPLAY}" "${WORK}/damaged.xm"
expect_refusal 1 "no audio device" env SDL_AUDIODRIVER=no-such-driver "${XMPLAY}" "${WORK}/fixture.xm"
expect_refusal 1 "no order position 05 (the song has 2)" "${XMPLAY}" --start 5 "${WORK}/fixture.xm"
expect_refusal 1 "--start 0:10.000 is past the song's end (it lasts 0:03.840)" "${XMPLAY}" --start 10s "${WORK}/fixture.xm"
expect_refusal 2 "the volume must be a number from 0 to 64, not 65" "${XMPLAY}" --volume=65 "${WORK}/fixture.xm"
expect_refusal 2 "option '--volume' needs a value" "${XMPLAY}" "${WORK}/fixture.xm" --volume
expect_refusal 2 "--rules is ft2 or native, not 'fast'" "${XMPLAY}" --rules fast "${WORK}/fixture.xm"
expect_refusal 2 "no file given" "${XMPLAY}"
# A damaged file among good ones: the good one plays, the status says one failed.
status=0
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="${WORK}/captured.raw" SDL_DISKAUDIODELAY=0 timeout 20 \
    "${XMPLAY}" --no-loop "${WORK}/damaged.xm" "${WORK}/fixture.xm" </dev/null >"${WORK}/out.txt" \
    2>/dev/null || status=$?
[ "${status}" = 1 ] || fail "a damaged file among good ones: status ${status}"
grep -q "end of song" "${WORK}/out.txt" || fail "the good file after the damaged one did not play"

echo "xmplay: all checks passed"
