#!/usr/bin/env bash
# Renews the ABI baseline, cmake/tolvarinesk.abi, from the shared library as the source stands
# now: a player-only shared build with debug information in build/abi, and abidw's description
# of it. Run after a deliberate change to the C interface (see "ABI" in the README) and commit
# the baseline with the change; ./test.sh compares every build with it from then on.
#   scripts/renew-abi.sh
set -euo pipefail
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
BUILD="${SOURCE}/build/abi"
cmake -S "${SOURCE}" -B "${BUILD}" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLV_PLAYER_ONLY=ON \
    -DBUILD_SHARED_LIBS=ON -DCMAKE_C_FLAGS=-g -DCMAKE_CXX_FLAGS=-g >/dev/null
cmake --build "${BUILD}" --target tolv_library -j 2 >/dev/null
library=$(readlink -f "${BUILD}/player/libtolvarinesk.so")
# Only what the header declares: the handle stays opaque, so the library's insides never count.
abidw --no-corpus-path --no-comp-dir-path --no-show-locs --type-id-style hash \
    --header-file "${SOURCE}/player/tolvarinesk.h" --drop-private-types "${library}" \
    >"${SOURCE}/cmake/tolvarinesk.abi"
echo "cmake/tolvarinesk.abi renewed from $(basename "${library}")"
