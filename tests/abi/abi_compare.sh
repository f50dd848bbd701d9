#!/usr/bin/env bash
# Compares a built shared library with an ABI baseline (abidw's XML), as the project's ABI
# policy reads it: a call or variable removed or changed, or a public record changed in any way
# but a field added at its end (cmake/tolvarinesk.abignore), fails; new calls pass. abidiff
# judges the calls, records_prefix.py each record field by field. The library needs its debug
# information, which tells both the records' layout; HEADER, the header it was built with,
# limits both to what the header declares (the handle stays opaque: the library's insides
# never count).
#   bash tests/abi/abi_compare.sh BASELINE.abi LIBRARY.so SUPPRESSIONS HEADER
set -uo pipefail
baseline=$1
library=$2
suppressions=$3
header=$4
report=$(abidiff --no-added-syms --no-show-locs --suppressions "${suppressions}" \
    --header-file2 "${header}" --drop-private-types "${baseline}" "${library}" 2>&1)
status=$?
if [ "${status}" -ne 0 ]; then
    echo "${report}"
    echo "abidiff exit status ${status}: the ABI differs from ${baseline}." >&2
    echo "If the change is meant, and is a new SONAME's or follows the policy in the README," >&2
    echo "renew the baseline with scripts/renew-abi.sh and commit it with the change." >&2
    exit 1
fi
described=$(mktemp)
trap 'rm -f "${described}"' EXIT
abidw --no-corpus-path --no-comp-dir-path --no-show-locs --type-id-style hash \
    --header-file "${header}" --drop-private-types "${library}" >"${described}" || exit 1
if ! python3 "$(dirname "$0")/records_prefix.py" "${baseline}" "${described}"; then
    echo "the public records differ from ${baseline}: renew it (scripts/renew-abi.sh) only" >&2
    echo "for a new SONAME" >&2
    exit 1
fi
