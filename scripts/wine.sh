#!/usr/bin/env bash
# Runs a Windows program under 64-bit Wine in the project's own prefix (build/wine/prefix
# unless WINEPREFIX names another), quietly. The prefix is made on first use, which takes
# about 15 s; later starts take about a second, or less while a wineserver is kept running
# (scripts/wine-session.sh). CMake runs the cross-built tests through this script.
# Usage: scripts/wine.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "${ROOT}/scripts/wine-env.sh"
prepare_wine_prefix
exec "${WINE}" "$@"
