#!/usr/bin/env bash
# Writes the per-tick trace files of tests/player/traces/ anew from the current player, then
# shows what changed. Read every changed line before committing: the files are the record of
# how the sequencer plays, and a change here is a change in what users hear.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
BUILD=${1:-build/debug}
[ -d "${BUILD}" ] || cmake --preset "$(basename "${BUILD}")" >/dev/null
cmake --build "${BUILD}" --target player_tests -j2
TOLV_SOURCE_DIR="${ROOT}" TOLV_REGEN_TRACES=1 "${BUILD}/tests/player_tests" --gtest_filter='Traces.*'
git --no-pager diff --stat -- tests/player/traces/
