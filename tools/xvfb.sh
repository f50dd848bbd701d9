# Sourced by the test and run scripts: start_xvfb starts a virtual X display on a free number,
# exports DISPLAY and kills the server when the calling shell exits.
start_xvfb()
{
    local n
    for n in $(seq 90 140); do
        if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then
            Xvfb ":${n}" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
            XVFB_PID=$!
            export DISPLAY=":${n}"
            local i
            for i in $(seq 1 100); do
                [ -e "/tmp/.X11-unix/X${n}" ] && break
                sleep 0.05
            done
            trap 'kill ${XVFB_PID} 2>/dev/null || true' EXIT
            return 0
        fi
    done
    echo "no free X display number" >&2
    return 1
}
