#!/usr/bin/env bash
# The benchmark report: decode, encode, the library through its C interface,
# extraction, the checksums' cost and scan's speed, and what threads give
# pack, test and extract, each stage's own
# tables, then one summary of every figure against its target. Reads the
# large inputs from ../shared/corpus and says so when they are missing.
#
#   bench/report.sh BUILD_DIR BENCH_BUILD_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
bench_build=${2:-$here/../build-bench}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

section() { printf '\n==== %s ====\n' "$1"; }

section "decode: explode on the 64 MiB benchmark streams"
"$here/decode.sh" "$bench_build/voderi_decode_bench" | tee "$logs/decode"
section "encode: implode levels and sizes against the reference encoder"
"$bench_build/voderi_encode_bench" | tee "$logs/encode"
section "library: small blocks through the C interface, push decoding"
"$bench_build/voderi_library_bench" | tee "$logs/library"
section "extract: a one-member self-extracting file against voderi explode"
"$here/extract_bench.sh" "$build" | tee "$logs/extract"
section "integrity: what the checksums cost extract and pack, and how fast scan reads"
"$here/integrity_bench.sh" "$build" | tee "$logs/integrity"
section "threads: pack, test and extract on several threads, and what a member costs pack"
"$here/parallel_bench.sh" "$build" | tee "$logs/threads"

# One row a figure: stage, figure, value, target.
section "summary"
{
  awk '/^== binary/ {m="binary"} /^== ascii/ {m="ascii"}
       /best of/ { for (i = 1; i <= NF; i++) if ($i == "processor,") v = $(i + 1)
                   printf "decode|%s MB/s (processor time)|%s|%s\n", m, v, m == "binary" ? ">= 1300" : ">= 1000" }
       /callbacks included/ { printf "decode|%s instructions per output byte|%s|%s\n", m, $(NF - 5), m == "binary" ? "<= 8" : "<= 10" }' "$logs/decode"
  grep -E '^  (met|MISSED) ' "$logs/encode" | sed -E 's/^  (met|MISSED) +(.*)$/encode|\2|\1|/' | awk -F'|' '{ printf "%s|%s|%s|\n", $1, $2, $3 }'
  grep -E '^  (met|MISSED) ' "$logs/library" | sed -E 's/^  (met|MISSED) +(.*)$/library|\2|\1|/' | awk -F'|' '{ printf "%s|%s|%s|\n", $1, $2, $3 }'
  grep -E '^  (met|MISSED) ' "$logs/threads" | sed -E 's/^  (met|MISSED) +(.*)$/threads|\2|\1|/' | awk -F'|' '{ printf "%s|%s|%s|\n", $1, $2, $3 }'
  awk '/^extract \/ decode time/ { printf "extract|extraction time / decode time|%s|<= 1.3\n", $5 }
       /^extraction peak RSS/ { printf "extract|extraction peak RSS (MiB)|%s|< 8\n", $4 }' "$logs/extract"
  awk '/^extract with \/ without checksums/ { printf "checksum|extraction time with / without checksums (fastest runs)|%s|<= 1.05\n", $6 }
       /^extract median with/ { printf "checksum|extraction time with / without checksums (medians)|%s|<= 1.05\n", $7 }
       /^scan of the 700 MB file/ { printf "scan|voderi scan of a 700 MB file from the page cache (MB/s)|%s|>= 1000\n", $7 }' \
    "$logs/integrity"
} | awk -F'|' 'BEGIN { printf "%-8s %-92s %-10s %s\n", "stage", "figure", "value", "target" }
               { printf "%-8s %-92s %-10s %s\n", $1, $2, $3, $4 }'
