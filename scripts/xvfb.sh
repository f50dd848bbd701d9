# Sourced by the test and run scripts: start_xvfb starts a virtual X display on a free number,
# exports DISPLAY and kills the server when the calling shell exits. The server picks the number
# itself (-displayfd), so scripts that start at the same moment under ctest -j never share one.
# Arguments, if any, go to the server as well (-extension GLX: a display without OpenGL).
start_xvfb()
{
    local dir n i
    dir=$(mktemp -d)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp "$@" 3>"${dir}/display" >/dev/null 2>&1 &
    XVFB_PID=$!
    trap 'kill ${XVFB_PID} 2>/dev/null || true' EXIT
    # The number arrives, with a newline, once the server accepts connections.
    n=""
    for i in $(seq 1 200); do
        if grep -q '^[0-9]\+$' "${dir}/display" 2>/dev/null; then
            n=$(head -n 1 "${dir}/display")
            break
        fi
        sleep 0.05
    done
    rm -rf "${dir}"
    if [ -z "${n}" ]; then
        echo "Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":${n}"
    return 0
}
