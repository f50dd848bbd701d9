# Sourced by the tests of the Windows build: tolvarinesk.exe under 64-bit Wine on a virtual
# display, driven with xdotool as the Linux program is (the helpers of tests/e2e/common.bash
# serve both). The display and the Wine session are scripts/test-windows.sh's when it runs
# the tests (TOLV_WINE_SESSION set); a script run alone starts its own.
# Usage in a script: source common.bash; start_display; use_sound null; start_program; ...
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/common.bash"
source "${SOURCE_DIR}/scripts/wine-env.sh"
PROGRAM="${BUILD_DIR}/tolvarinesk.exe"
# The overlay reader cross-built; Windows ends its lines with CR LF.
read_overlay_exe()
{
    "${SOURCE_DIR}/scripts/wine.sh" "${BUILD_DIR}/tests/overlay_check.exe" "$@" | tr -d '\r'
}
OVERLAY_CHECK=(read_overlay_exe)
# The Linux release build, for the tools that check the Windows program's output.
LINUX_BUILD=${TOLV_LINUX_BUILD:-${SOURCE_DIR}/build/release}
OWN_SESSION=""
EXTRA_XVFB_PIDS=()

cleanup()
{
    if [ -n "${PROGRAM_PID}" ]; then kill "${PROGRAM_PID}" 2>/dev/null || true; fi
    if [ -n "${OWN_SESSION}" ]; then stop_wine_session; fi
    local pid
    for pid in ${XVFB_PID:-} "${EXTRA_XVFB_PIDS[@]}"; do kill "${pid}" 2>/dev/null || true; done
    rm -rf "${WORK}"
}

start_display()
{
    trap cleanup EXIT
    [ -n "${TOLV_WINE_SESSION:-}" ] && return 0
    source "${SOURCE_DIR}/scripts/xvfb.sh"
    start_xvfb
    trap cleanup EXIT  # start_xvfb set its own
    start_wine_session
    OWN_SESSION=1
}

# A second display, with the arguments for its server (-extension GLX), for one program run;
# the session's desktop stays on the first. Its number goes to SECOND_DISPLAY.
start_second_display()
{
    local first=${DISPLAY} first_pid=${XVFB_PID:-}
    source "${SOURCE_DIR}/scripts/xvfb.sh"
    start_xvfb "$@"
    trap cleanup EXIT
    SECOND_DISPLAY=${DISPLAY}
    EXTRA_XVFB_PIDS+=("${XVFB_PID}")
    export DISPLAY=${first}
    XVFB_PID=${first_pid}
}

# The sound device Wine's ALSA driver offers the program from here on:
#   none          no sound driver at all (waveOut has no device)
#   null          a device that takes the sound and drops it
#   file PATH     a device that writes the raw 16-bit stereo stream to PATH; it is not paced
#                 in real time, so only what the program handed over before the device started
#                 is a deterministic capture
use_sound()
{
    local home=${WORK}/home
    mkdir -p "${home}"
    SOUND_ENV=(HOME="${home}")
    case $1 in
        none) SOUND_ENV+=(WINEDLLOVERRIDES="${WINEDLLOVERRIDES};winealsa.drv=d") ;;
        null) echo 'pcm.!default { type null }' >"${home}/.asoundrc" ;;
        file)
            printf 'pcm.!default { type file; slave.pcm "null"; file "%s"; format "raw" }\n' \
                "$2" >"${home}/.asoundrc"
            ;;
    esac
}
SOUND_ENV=()

# Starts the program under Wine in the background and waits until its window is mapped. The
# window of a program that ended just before may linger a moment on the display; the search
# waits until it is gone, so that the window found is this program's.
start_program()
{
    local i
    for i in $(seq 1 100); do
        xdotool search --name '^fis$' >/dev/null 2>&1 || break
        sleep 0.1
    done
    env "${SOUND_ENV[@]}" "${WINE}" "${PROGRAM}" <&- >"${WORK}/stdout" 2>"${WORK}/stderr" &
    PROGRAM_PID=$!
    WINDOW_ID=$(timeout 30 xdotool search --sync --onlyvisible --name '^fis$' | head -n 1) ||
        fail "no window named fis appeared"
    # Wine may map a first X window for the program and replace it at once; the window kept is
    # the one still there a moment later.
    for i in $(seq 1 20); do
        sleep 0.2
        if xdotool getwindowgeometry "${WINDOW_ID}" >/dev/null 2>&1; then
            return 0
        fi
        WINDOW_ID=$(xdotool search --onlyvisible --name '^fis$' 2>/dev/null | head -n 1) || true
    done
    fail "the window named fis did not stay"
}
