#!/usr/bin/env bash
# Writes the batch of 40 writer-made modules the xmrender benchmarks render: busy ones of 1 to
# 32 channels, and 8 that jump back at their end.
# usage: bench/batch_modules.sh BUILD_DIR OUT_DIR
set -euo pipefail
BUILD=$1
OUT=$2
mkdir -p "$OUT"
for n in $(seq 1 32); do
    "$BUILD/bench/make_busy_module" "$n" "$OUT/busy$n.xm"
done
for n in 1 2 4 8 12 16 24 32; do
    "$BUILD/bench/make_busy_module" "$n" "$OUT/jump$n.xm" jumpback
done
