# Sourced by the e2e scripts: the built program on a fresh Xvfb, driven with xdotool.
# Usage in a script: source common.bash; start_display; start_program; ...
BUILD_DIR=$(cd "$1" && pwd)
SOURCE_DIR=$(cd "$2" && pwd)
PROGRAM="${BUILD_DIR}/tolvarinesk"
OVERLAY_CHECK=("${BUILD_DIR}/tests/overlay_check")
WORK=$(mktemp -d)
PROGRAM_PID=""

cleanup()
{
    if [ -n "${PROGRAM_PID}" ]; then kill "${PROGRAM_PID}" 2>/dev/null || true; fi
    if [ -n "${XVFB_PID:-}" ]; then kill "${XVFB_PID}" 2>/dev/null || true; fi
    rm -rf "${WORK}"
}

fail()
{
    echo "FAIL: $*" >&2
    if [ -s "${WORK}/stderr" ]; then echo "--- program stderr:" >&2; cat "${WORK}/stderr" >&2; fi
    exit 1
}

start_display()
{
    source "${SOURCE_DIR}/scripts/xvfb.sh"
    start_xvfb
    trap cleanup EXIT
}

# Starts the program in the background and waits until its window is mapped.
start_program()
{
    "${PROGRAM}" >"${WORK}/stdout" 2>"${WORK}/stderr" &
    PROGRAM_PID=$!
    WINDOW_ID=$(timeout 30 xdotool search --sync --onlyvisible --name '^fis$' | head -n 1) ||
        fail "no window named fis appeared"
}

# Waits for the program to end (at most $1 seconds) and puts its status in EXIT_STATUS.
wait_program()
{
    local i
    for i in $(seq 1 $((${1} * 10))); do
        kill -0 "${PROGRAM_PID}" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "${PROGRAM_PID}" 2>/dev/null && fail "program still running after ${1} s"
    EXIT_STATUS=0
    wait "${PROGRAM_PID}" || EXIT_STATUS=$?
    PROGRAM_PID=""
}

# Prints what the overlay row shows ("time:1234"); fails unless it is exactly "time:" and
# digits in the font's glyphs with nothing else lit in the row. A row still dark (the first
# frames not yet drawn on a busy machine) is read again, for up to 20 s.
read_overlay()
{
    local i text
    for i in $(seq 1 40); do
        xwd -root -silent | convert xwd:- -crop 800x8+0+0 +repage -colorspace gray -depth 8 \
            "gray:${WORK}/top.grey"
        if text=$("${OVERLAY_CHECK[@]}" "${WORK}/top.grey" 800 8 2>"${WORK}/check"); then
            echo "${text}"
            return 0
        fi
        grep -q 'reads ""' "${WORK}/check" || break
        sleep 0.5
    done
    cat "${WORK}/check" >&2
    fail "overlay row is wrong"
}
