#!/usr/bin/env bash
# The ABI check on purpose-made changes: a small library over the real header's records
# (stub.c) is the baseline, and the same library built from changed copies of the header must
# pass the check where the ABI policy allows the change (a call, a field at a record's end) and
# fail it everywhere else.
#   bash tests/abi/deliberate_change.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
BUILD=$(cd "$1" && pwd)
SOURCE=$(cd "$2" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "${WORK}"' EXIT
fail()
{
    echo "FAIL: $*" >&2
    exit 1
}

# Builds the stub from the header as `edit` (a sed program) changes it, with extra flags.
build()
{
    local name=$1 edit=$2
    shift 2
    mkdir -p "${WORK}/${name}"
    sed "${edit}" "${SOURCE}/player/tolvarinesk.h" >"${WORK}/${name}/tolvarinesk.h"
    cc -std=c99 -g -shared -fPIC -fvisibility=hidden -DTOLV_BUILDING_LIBRARY "$@" \
        -I"${WORK}/${name}" -I"${BUILD}/player/include" "${SOURCE}/tests/abi/stub.c" \
        -o "${WORK}/${name}/libstub.so" || fail "${name}: the stub does not build"
}

build baseline ''
abidw --no-corpus-path --no-comp-dir-path --no-show-locs --type-id-style hash \
    --header-file "${WORK}/baseline/tolvarinesk.h" --drop-private-types \
    "${WORK}/baseline/libstub.so" >"${WORK}/baseline.abi"
cases=0
while IFS='|' read -r expected name edit flags; do
    # shellcheck disable=SC2086  # the flags are separate words
    build "${name}" "${edit}" ${flags}
    if bash "${SOURCE}/tests/abi/abi_compare.sh" "${WORK}/baseline.abi" \
        "${WORK}/${name}/libstub.so" "${SOURCE}/cmake/tolvarinesk.abignore" \
        "${WORK}/${name}/tolvarinesk.h" >"${WORK}/${name}.log" 2>&1; then
        got=pass
    else
        got=fail
    fi
    [ "${got}" = "${expected}" ] ||
        fail "${name}: the check should ${expected}, it did not: $(head -20 "${WORK}/${name}.log")"
    cases=$((cases + 1))
done <<'EOF_CASES'
pass|unchanged||
pass|a call added||-DSTUB_LATER_CALL
pass|a field at the end|s/^\( *\)int ended; .*/&\n\1int later;/|
pass|a field at the end and a call|s/^\( *\)uint8_t param; .*/&\n\1uint8_t later;/|-DSTUB_LATER_CALL
fail|a field inserted|s/^\( *\)int order; .*/\1int first;\n&/|
fail|a field retyped|s/int32_t time_ms;/int64_t time_ms;/|
fail|fields swapped|s/uint8_t note; /uint8_t NOTE_; /;s/uint8_t instrument; /uint8_t note; /;s/uint8_t NOTE_; /uint8_t instrument; /|
fail|a call removed||-DSTUB_WITHOUT_SEEK
EOF_CASES
[ "${cases}" -eq 8 ] || fail "ran ${cases} of 8 cases"
echo "the ABI check passed the allowed changes and failed the others (${cases} cases)"
