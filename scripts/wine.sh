#!/usr/bin/env bash
# Runs a Windows program under 64-bit Wine in the project's own prefix (build/wine/prefix
# unless WINEPREFIX names another), quietly, and passes on its output and exit status. CMake
# runs the cross-built tests through this script.
# Usage: scripts/wine.sh PROGRAM.exe [ARGUMENTS...]
#
# The program's output goes through files, not straight to the caller: Wine starts its own
# services from the first program of a session, and they would inherit the caller's pipe and
# keep it open (ctest waits on it) for as long as the session lasts.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
prepare_wine_prefix
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "${out}" "${err}"' EXIT
status=0
"${WINE}" "$@" <&- >"${out}" 2>"${err}" || status=$?
cat "${out}"
cat "${err}" >&2
exit "${status}"
