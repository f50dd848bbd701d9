#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target (every *_fuzz executable of fuzz/) for
# SECONDS in all, shared equally. A target starts from the corpus kept in the repository,
# fuzz/corpus/<name>/ (the target's name without _fuzz), and from what its <name>_seeds program
# writes; afterwards the inputs that reached code the kept corpus did not are merged into it,
# so that the next run starts where this one ended (commit them). A failing input is copied to
# fuzz/regressions/<name>/, where the test suite replays it from then on, and makes the script
# fail. With --no-keep (as ./test.sh runs it) the source tree is left as it was: nothing joins
# the kept corpus, and a failing input stays in build/fuzz/artifacts/.
#   scripts/run-fuzz.sh [--no-keep] SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."
KEEP=1
if [ "${1:-}" = --no-keep ]; then
    KEEP=0
    shift
fi
TOTAL=${1:-60}

cmake --preset fuzz >/dev/null
# Only the fuzz targets and their seed writers: the rest of the fuzz build is not needed here.
mapfile -t TARGETS < <(cmake --build build/fuzz --target help | sed -n 's/^\([A-Za-z0-9_]*_fuzz\): .*/\1/p' | sort -u)
mapfile -t SEEDERS < <(cmake --build build/fuzz --target help | sed -n 's/^\([A-Za-z0-9_]*_seeds\): .*/\1/p' | sort -u)
if [ ${#TARGETS[@]} -eq 0 ]; then
    echo "no fuzz targets"
    exit 0
fi
nice -n 10 cmake --build build/fuzz -j "$(nproc)" --target "${TARGETS[@]}" "${SEEDERS[@]}"

PER=$(( TOTAL / ${#TARGETS[@]} ))
[ "$PER" -lt 1 ] && PER=1
mkdir -p build/fuzz/artifacts
status=0
for target in "${TARGETS[@]}"; do
    exe=$(find build/fuzz -type f -name "${target}" -perm -u+x | head -n 1)
    corpus="build/fuzz/corpus/${target}"
    kept="fuzz/corpus/${target%_fuzz}"
    mkdir -p "${corpus}" "${kept}"
    seeder=$(find build/fuzz -type f -name "${target%_fuzz}_seeds" -perm -u+x | head -n 1)
    if [ -n "${seeder}" ]; then
        "${seeder}" "${corpus}"
    fi
    echo "=== ${target}: ${PER} s ==="
    log="build/fuzz/artifacts/${target}.log"
    if "${exe}" -max_total_time="${PER}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="build/fuzz/artifacts/${target}-" "${corpus}" "${kept}" >"${log}" 2>&1; then
        grep -E '^stat::number_of_executed_units|^Done' "${log}" || true
        [ "${KEEP}" -eq 1 ] || continue
        # Only what grows the kept corpus's coverage joins it.
        "${exe}" -merge=1 -timeout=10 -rss_limit_mb=2048 "${kept}" "${corpus}" \
            >"build/fuzz/artifacts/${target}-merge.log" 2>&1 || true
        echo "kept corpus: $(find "${kept}" -type f | wc -l) inputs in ${kept}"
    else
        tail -n 60 "${log}"
        status=1
        if [ "${KEEP}" -eq 0 ]; then
            echo "the failing input is in build/fuzz/artifacts/ (scripts/run-fuzz.sh without --no-keep keeps it in fuzz/regressions/)"
            continue
        fi
        keep="fuzz/regressions/${target%_fuzz}"
        mkdir -p "${keep}"
        for input in build/fuzz/artifacts/"${target}"-*; do
            case "${input}" in *.log) continue ;; esac
            [ -f "${input}" ] || continue
            cp "${input}" "${keep}/"
            echo "kept ${keep}/$(basename "${input}"): commit it with the mend"
        done
    fi
done
exit ${status}
