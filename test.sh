#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the release build, the house rules
# (formatting and clang-tidy) and the tools' manual pages, the same suite under
# AddressSanitizer with UndefinedBehaviorSanitizer, the threaded player tests under
# ThreadSanitizer, the Windows builds with the 64-bit one's tests under Wine, the web build with
# its pages' tests in headless Chromium, and a short fuzz run.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)

scripts/install-deps.sh

source scripts/xvfb.sh
start_xvfb
# Mesa, fontconfig and SDL keep caches for the life of the process; those are not our leaks.
export LSAN_OPTIONS="suppressions=${ROOT}/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export SDL_AUDIODRIVER=dummy

JOBS=$(nproc)
PASSED=0
FAILED=0

# Adds up the counts of a ctest run from its log and stops the script after a failure.
count_tests()
{
    local log=$1 status=$2
    # ctest's closing line: "N% tests passed, F tests failed out of T".
    local line failed total
    line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "${log}" | tail -n 1)
    failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"${line}")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"${line}")
    PASSED=$((PASSED + ${total:-0} - ${failed:-0}))
    FAILED=$((FAILED + ${failed:-0}))
    if [ "${status}" -ne 0 ]; then
        stage "stopped"
        echo "tests: ${PASSED} passed, ${FAILED} failed"
        exit "${status}"
    fi
}

# The time each stage took, so that a slow one shows in the log.
STAGE_START=${SECONDS}
stage()
{
    echo "=== $1 (the run so far: $((SECONDS - STAGE_START)) s) ==="
}

# run_suite PRESET [BUILD TARGET...] [-- CTEST OPTIONS...]: builds the named targets (all of
# them if none is named) and runs the tests.
run_suite()
{
    local preset=$1
    shift
    local targets=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        targets+=(--target "$1")
        shift
    done
    [ "${1:-}" != "--" ] || shift
    stage "${preset}"
    cmake --preset "${preset}" >/dev/null
    cmake --build --preset "${preset}" -j "${JOBS}" "${targets[@]}"
    local log="build/${preset}/ctest-summary.log"
    local status=0
    ctest --test-dir "build/${preset}" --output-on-failure -j "${JOBS}" "$@" | tee "${log}" ||
        status=$?
    count_tests "${log}" "${status}"
}

run_suite release
stage "house rules"
scripts/check-style.sh build/release
# The tools' manual pages as man formats them: a warning from man or groff fails the run.
for page in tools/man/*.1; do
    warnings=$(man --warnings -l "${page}" 2>&1 >/dev/null) || warnings="man failed: ${warnings}"
    [ -z "${warnings}" ] || { echo "${page}: ${warnings}"; exit 1; }
done
# The sanitizers' build is -O1 with line tables only (CMakePresets.json): it compiles in half
# the time of -O2 with full debug information and still names file and line in a report.
run_suite asan -- -LE install
# Only the threaded tests run under ThreadSanitizer, so only their program is built.
run_suite tsan player_threads_tests -- -L player_threads

# Both Windows builds; the 64-bit one's tests under Wine, on a display and in a Wine session of
# their own (the end-to-end ones compare with the release build's tools).
stage windows
status=0
scripts/test-windows.sh || status=$?
count_tests build/win64/ctest-summary.log "${status}"

# The web build; its pages in headless Chromium, compared with the release build's helper.
stage web
status=0
scripts/test-web.sh || status=$?
count_tests build/web/ctest-summary.log "${status}"

if [ -x scripts/run-fuzz.sh ]; then
    stage fuzz
    scripts/run-fuzz.sh --no-keep 60
fi

stage done
echo "tests: ${PASSED} passed, ${FAILED} failed"
