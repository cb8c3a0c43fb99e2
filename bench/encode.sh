#!/usr/bin/env bash
# Builds and runs the encode benchmark (optimised build in build-bench/).
# Optional argument: the shared folder holding corpus/ and vectors/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVODERI_BENCH=ON -DVODERI_TESTS=OFF >/dev/null
cmake --build build-bench -j 2 --target voderi_encode_bench
build-bench/voderi_encode_bench "$@"
