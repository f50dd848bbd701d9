#!/usr/bin/env bash
# xmplay in a real terminal (tmux) with SDL's dummy audio driver on writer-made modules: the
# title and the song's length show, the song time advances, space pauses (the time stands) and
# resumes, the left arrow goes back an order position, n goes on to the next file, q quits with
# status 0. Then the plain-line mode, several files with --no-loop, --rules, --help and the
# files it must refuse.
#   bash tests/e2e/xmplay.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
BUILD=$(cd "$1" && pwd)
XMPLAY="${BUILD}/tools/xmplay"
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
# The same song under another title (the 20 name bytes at offset 17).
cp "${WORK}/fixture.xm" "${WORK}/second.xm"
printf 'SECOND FIXTURE      ' | dd of="${WORK}/second.xm" bs=1 seek=17 conv=notrunc 2>/dev/null

# [SECTION] Interactive, in tmux

screen() { tmux -L "${SOCKET}" capture-pane -p -t xmplay; }

wait_for()
{
    local pattern=$1 tenths=$(( ${2:-10} * 10 ))
    for ((i = 0; i < tenths; i++)); do
        screen | grep -q -- "${pattern}" && return 0
        sleep 0.1
    done
    screen >&2
    fail "no '${pattern}' on the screen"
}

# Song time of the status line in whole seconds.
song_seconds()
{
    screen | sed -n 's/.*  \([0-9][0-9]*\):\([0-9][0-9]\) \/ 0:03  L .*/\1 \2/p' | tail -n 1 |
        awk '{ print $1 * 60 + $2 }'
}

tmux -L "${SOCKET}" -f /dev/null new-session -d -s xmplay -x 100 -y 12 \
    "env SDL_AUDIODRIVER=dummy '${XMPLAY}' '${WORK}/fixture.xm' '${WORK}/second.xm'; echo \$? > '${WORK}/status'; sleep 60"

wait_for "XMPLAY FIXTURE"
# The fixture lasts 3.84 s: 0:03 is its length.
wait_for "order [0-9][0-9] row [0-9][0-9]  0:0[0-9] / 0:03  L "
first=$(song_seconds)
sleep 2.5
second=$(song_seconds)
[ "${second}" -gt "${first}" ] || fail "song time did not advance: ${first} then ${second}"

tmux -L "${SOCKET}" send-keys -t xmplay ' '
wait_for "paused"
sleep 0.5
paused_at=$(song_seconds)
sleep 2.5
[ "$(song_seconds)" -eq "${paused_at}" ] || fail "song time moved while paused"

tmux -L "${SOCKET}" send-keys -t xmplay ' '
sleep 0.5
screen | grep -q "paused" && fail "still paused after the second space"
sleep 2.5
[ "$(song_seconds)" -gt "${paused_at}" ] || fail "song time did not advance after resuming"

# An arrow key is an escape sequence, not Esc: it must not quit.
tmux -L "${SOCKET}" send-keys -t xmplay Up
tmux -L "${SOCKET}" send-keys -t xmplay '-'
wait_for "vol 60"
[ -e "${WORK}/status" ] && fail "an arrow key quit"

# Left goes back from order 1 to order 0 (the song itself comes back there only after its 3.84 s,
# from its last row).
wait_for "order 01 row" 5
tmux -L "${SOCKET}" send-keys -t xmplay Left
wait_for "order 00 row 0" 1

# n: the next file.
tmux -L "${SOCKET}" send-keys -t xmplay n
wait_for "SECOND FIXTURE"
wait_for "order [0-9][0-9] row [0-9][0-9]  0:0[0-9] / 0:03  L "
tmux -L "${SOCKET}" send-keys -t xmplay q
for ((i = 0; i < 50; i++)); do
    [ -s "${WORK}/status" ] && break
    sleep 0.1
done
[ -s "${WORK}/status" ] || fail "q did not quit"
[ "$(cat "${WORK}/status")" = 0 ] || fail "q quit with status $(cat "${WORK}/status")"

# Esc quits as well.
tmux -L "${SOCKET}" new-window -t xmplay \
    "env SDL_AUDIODRIVER=dummy '${XMPLAY}' '${WORK}/fixture.xm'; echo \$? > '${WORK}/status2'; sleep 60"
wait_for "order [0-9][0-9] row"
tmux -L "${SOCKET}" send-keys -t xmplay Escape
for ((i = 0; i < 50; i++)); do
    [ -s "${WORK}/status2" ] && break
    sleep 0.1
done
[ "$(cat "${WORK}/status2" 2>/dev/null)" = 0 ] || fail "Esc did not quit with status 0"

# [SECTION] Plain lines and the end of the song

# The fixture lasts 3.84 s; with --no-loop xmplay ends by itself.
status=0
timeout 20 "${XMPLAY}" --no-loop --volume 32 "${WORK}/fixture.xm" </dev/null >"${WORK}/plain.txt" ||
    status=$?
[ "${status}" = 0 ] || fail "--no-loop ended with status ${status}"
grep -q "XMPLAY FIXTURE" "${WORK}/plain.txt" || fail "no title in the plain lines"
grep -q "^0:02 / 0:03  order" "${WORK}/plain.txt" || fail "no plain status line for 0:02"
grep -q "vol 32" "${WORK}/plain.txt" || fail "--volume not shown"
tail -n 1 "${WORK}/plain.txt" | grep -q "end of song" || fail "no end of song"
if grep -q $'\033' "${WORK}/plain.txt"; then
    fail "control sequences in the plain lines"
fi

# Several files play in turn; with --no-loop each ends by itself. Under the native rules too.
status=0
timeout 30 "${XMPLAY}" --no-loop --rules native "${WORK}/fixture.xm" "${WORK}/second.xm" \
    </dev/null >"${WORK}/two.txt" || status=$?
[ "${status}" = 0 ] || fail "two files ended with status ${status}"
grep -q "XMPLAY FIXTURE" "${WORK}/two.txt" || fail "the first file did not play"
grep -q "SECOND FIXTURE" "${WORK}/two.txt" || fail "the second file did not play"
[ "$(grep -c "end of song" "${WORK}/two.txt")" = 2 ] || fail "not two ends of song"
status=0
"${XMPLAY}" --rules fast "${WORK}/fixture.xm" 2>/dev/null || status=$?
[ "${status}" = 2 ] || fail "--rules fast gave status ${status}"

"${XMPLAY}" --help >"${WORK}/help.txt" || fail "--help failed"
grep -q -- "--no-loop" "${WORK}/help.txt" || fail "--help does not explain --no-loop"
grep -q "q or Esc" "${WORK}/help.txt" || fail "--help does not list the keys"
grep -q -- "--rules R     ft2" "${WORK}/help.txt" || fail "--help does not explain --rules"

# [SECTION] Files and devices it must refuse: one line naming the file, non-zero status

echo "just some text, long enough to be read as a header" >"${WORK}/text.xm"
cp "${WORK}/fixture.xm" "${WORK}/damaged.xm"
printf '\000\000' | dd of="${WORK}/damaged.xm" bs=1 seek=64 conv=notrunc 2>/dev/null  # song length 0

expect_refusal()
{
    local message=$1
    shift
    local status=0
    "$@" </dev/null >"${WORK}/out.txt" 2>"${WORK}/err.txt" || status=$?
    [ "${status}" -ne 0 ] || fail "$* succeeded"
    [ "$(wc -l <"${WORK}/err.txt")" -eq 1 ] || fail "$*: not one line: $(cat "${WORK}/err.txt")"
    grep -q -- "${message}" "${WORK}/err.txt" || fail "$*: '$(cat "${WORK}/err.txt")'"
}

expect_refusal "cannot open '${WORK}/missing.xm': No such file" "${XMPLAY}" "${WORK}/missing.xm"
expect_refusal "cannot read '${WORK}': Is a directory" "${XMPLAY}" "${WORK}"
expect_refusal "'${WORK}/text.xm' is not an XM module" "${XMPLAY}" "${WORK}/text.xm"
expect_refusal "'${WORK}/damaged.xm' is a damaged" "${XMPLAY}" "${WORK}/damaged.xm"
expect_refusal "no audio device" env SDL_AUDIODRIVER=no-such-driver "${XMPLAY}" "${WORK}/fixture.xm"

status=0
"${XMPLAY}" --volume 65 "${WORK}/fixture.xm" 2>/dev/null || status=$?
[ "${status}" = 2 ] || fail "a volume above 64 gave status ${status}"

echo "xmplay: all checks passed"
