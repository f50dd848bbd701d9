#!/usr/bin/env bash
# The same PCM on both systems, bit for bit, for the whole song: the Windows build's offline
# renderer (under Wine, reading the module through the Windows file API) and xmrender on Linux
# render data/song.xm once through, by either rule set, into the same bytes.
set -euo pipefail
source "$(dirname "$0")/common.bash"
XMRENDER=${LINUX_BUILD}/tools/xmrender
[ -x "${XMRENDER}" ] || fail "no ${XMRENDER}: build the release preset first"
trap cleanup EXIT
for rules in ft2 native; do
    "${SOURCE_DIR}/scripts/wine.sh" "${BUILD_DIR}/tests/render_raw.exe" \
        "${SOURCE_DIR}/data/song.xm" "${WORK}/windows.raw" "${rules}" ||
        fail "render_raw failed (${rules})"
    "${XMRENDER}" "${SOURCE_DIR}/data/song.xm" --rules "${rules}" -o "${WORK}/linux.raw" \
        --force 2>/dev/null || fail "xmrender failed (${rules})"
    [ -s "${WORK}/linux.raw" ] || fail "xmrender wrote no sound (${rules})"
    cmp "${WORK}/windows.raw" "${WORK}/linux.raw" ||
        fail "the Windows render differs from xmrender's (${rules} rules)"
    echo "ok: ${rules} rules, $(($(stat -c %s "${WORK}/linux.raw") / 4)) frames the same"
done
