#!/usr/bin/env bash
# `cmake --install` puts the tools where a user finds them: xmplay, xmrender and xmdump in
# bin/, their manual pages in share/man/man1/, where man finds each by its name and formats it
# without a warning; the installed tools run.
#   bash tests/e2e/tools_install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
BUILD=$(cd "$1" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "${WORK}"' EXIT

fail()
{
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "${BUILD}" --prefix "${WORK}/prefix" >"${WORK}/log" 2>&1 || fail "install: $(cat "${WORK}/log")"
for tool in xmplay xmrender xmdump; do
    [ -x "${WORK}/prefix/bin/${tool}" ] || fail "no bin/${tool}"
    "${WORK}/prefix/bin/${tool}" --version | grep -q "^${tool} (Tolvarinesk) " || fail "${tool} --version"
    page=$(MANPATH="${WORK}/prefix/share/man" man -w "${tool}") || fail "man finds no page for ${tool}"
    [ "${page}" = "${WORK}/prefix/share/man/man1/${tool}.1" ] || fail "man finds ${page} for ${tool}"
    warnings=$(MANPATH="${WORK}/prefix/share/man" man --warnings "${tool}" 2>&1 >/dev/null)
    [ -z "${warnings}" ] || fail "man ${tool}: ${warnings}"
done
echo "tools_install: all checks passed"
