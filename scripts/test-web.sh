#!/usr/bin/env bash
# The web build and its tests (run by ./test.sh after the release suite): builds the web
# preset, the native helper the tests compare with (web_fixture, in build/release), installs
# puppeteer-core as package-lock.json pins it (no browser is downloaded: the tests drive
# Debian's Chromium), and runs the pages' tests in headless Chromium. Screenshots are kept in
# build/web/test-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=$(nproc)

echo "=== web ==="
cmake --preset web >/dev/null
cmake --build --preset web -j "${JOBS}"
[ -f build/release/build.ninja ] || cmake --preset release >/dev/null
cmake --build build/release --target web_fixture overlay_check -j "${JOBS}"
# npm ci only when the lock changed since the last install.
if ! cmp -s tests/web/package-lock.json tests/web/node_modules/.installed-lock.json 2>/dev/null; then
    PUPPETEER_SKIP_DOWNLOAD=1 npm ci --prefix tests/web --no-audit --no-fund --loglevel=error
    cp tests/web/package-lock.json tests/web/node_modules/.installed-lock.json
fi
ctest --test-dir build/web --output-on-failure | tee build/web/ctest-summary.log
