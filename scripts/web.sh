#!/usr/bin/env bash
# Builds the web build and serves its pages on this machine: the player at
# http://127.0.0.1:8080/ (a module of the site opens at once with ?module=PATH) and the program
# at http://127.0.0.1:8080/program/. Options go to web/serve.mjs (--port N). Ctrl-C stops it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh web
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)" --target tolv_site
exec node web/serve.mjs --root build/web/site "$@"
