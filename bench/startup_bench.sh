#!/usr/bin/env bash
# Start-up benchmark: whole runs of `voderi explode` on the shortest stream
# (4 bytes, nothing out) and of `unvoderi` printing its usage, against a
# trivial C program, timed from spawn to exit by voderi_startup_bench, the
# three taking turns.
#
#   bench/startup_bench.sh [BUILD_DIR] [BENCH_BUILD_DIR] [RUNS]
#
# Target: no slower than the C program (a mean at most 1.1 times its mean,
# for the noise of a shared machine).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
bench=${2:-$here/../build-bench}/voderi_startup_bench
runs=${3:-500}

for program in "$build/voderi" "$build/unvoderi" "$bench"; do
  [ -x "$program" ] || { echo "start-up benchmark: $program is not built (make bench builds it)" >&2; exit 2; }
done
command -v cc >/dev/null || { echo "start-up benchmark: no C compiler (cc) for the trivial program" >&2; exit 2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/voderi-startup-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
printf 'int main(void) { return 0; }\n' > "$scratch/trivial.c"
cc -O2 -o "$scratch/trivial" "$scratch/trivial.c"
printf '\000\006\001\377' > "$scratch/empty.pk"  # header, dictionary 4096, end code

echo "start-up benchmark: $runs runs of each, standard input the 4-byte stream"
"$bench" "$runs" "$scratch/empty.pk" "voderi explode" "$build/voderi" explode -- "unvoderi (its usage)" \
  "$build/unvoderi" -- "a trivial C program" "$scratch/trivial" | tee "$scratch/figures"
awk '/^voderi explode|^unvoderi/ { if ($NF > worst) worst = $NF }
     END { printf "start-up / C program: %.2f (target <= 1.1: %s)\n", worst, worst <= 1.1 ? "met" : "missed" }' \
  "$scratch/figures"
