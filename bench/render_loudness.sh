#!/usr/bin/env bash
# The loudness of a batch of modules (the program's song and 40 writer-made ones, as
# bench/render_batch.sh makes them) rendered as they are and with --normalize: EBU R128's
# integrated loudness and true peak of each WAV, measured by libebur128 (tests/sound_check),
# and the spread of the batch before and after.
# usage: bench/render_loudness.sh [BUILD_DIR] [TARGET_LUFS]
set -euo pipefail
BUILD=${1:-build/release}
TARGET=${2:--16}
SONG=$(dirname "$0")/../data/song.xm
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

"$(dirname "$0")/batch_modules.sh" "$BUILD" "$WORK/modules"
cp "$SONG" "$WORK/modules/song.xm"
"$BUILD/tools/xmrender" -j "$(nproc)" "$WORK"/modules/*.xm -o "$WORK/plain/" 2>/dev/null
"$BUILD/tools/xmrender" -j "$(nproc)" "$WORK"/modules/*.xm --normalize="$TARGET" \
    -o "$WORK/normalized/" 2>/dev/null

printf "%-10s %10s %10s %10s %10s\n" module "LUFS" "dBTP" "LUFS norm" "dBTP norm"
for m in "$WORK"/modules/*.xm; do
    name=$(basename "$m" .xm)
    read -r lufs peak <<<"$("$BUILD/tests/sound_check" --loudness "$WORK/plain/$name.wav")"
    read -r nlufs npeak <<<"$("$BUILD/tests/sound_check" --loudness "$WORK/normalized/$name.wav")"
    printf "%-10s %10s %10s %10s %10s\n" "$name" "$lufs" "$peak" "$nlufs" "$npeak"
done | sort -V | tee "$WORK/table"
awk '{ b[NR] = $2; a[NR] = $4; sb += $2; sa += $4 }
    END {
        n = NR; mb = sb / n; ma = sa / n
        for (i = 1; i <= n; i++) { vb += (b[i] - mb) ^ 2; va += (a[i] - ma) ^ 2 }
        minb = maxb = b[1]; mina = maxa = a[1]
        for (i = 2; i <= n; i++) {
            if (b[i] < minb) minb = b[i]; if (b[i] > maxb) maxb = b[i]
            if (a[i] < mina) mina = a[i]; if (a[i] > maxa) maxa = a[i]
        }
        printf "%d modules: before %.1f LUFS on average, %.1f to %.1f (sd %.2f dB); ", n, mb, minb, maxb, sqrt(vb / n)
        printf "after %.1f, %.1f to %.1f (sd %.2f dB)\n", ma, mina, maxa, sqrt(va / n)
    }' "$WORK/table"
