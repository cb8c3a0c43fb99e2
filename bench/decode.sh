#!/usr/bin/env bash
# Decode benchmark: output rate and instructions per output byte of explode
# on the two 64 MiB benchmark streams (4096-byte dictionary, binary and ASCII
# literal mode).
#
#   bench/decode.sh [BENCH_PROGRAM]
#
# Instructions are counted by callgrind, collecting only inside explode
# (--toggle-collect), so loading the file and the untimed check do not
# count; the read callback's copy from memory does. Runs 1 decode under
# callgrind, 5 timed ones (best reported) outside it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bench=${1:-$here/../build-bench/voderi_decode_bench}
corpus=${VODERI_CORPUS:-$here/../../shared/corpus}
original=$corpus/mixed-64MiB.bin

if [ ! -x "$bench" ]; then
  echo "decode benchmark: $bench is not built (make bench-decode builds it)" >&2
  exit 2
fi
missing=0
for mode in binary ascii; do
  [ -f "$corpus/mixed-64MiB.$mode.4096.pk" ] || { echo "decode benchmark: missing $corpus/mixed-64MiB.$mode.4096.pk"; missing=1; }
done
[ -f "$original" ] || { echo "decode benchmark: missing $original (output not checked)"; original=; }
if [ "$missing" = 1 ]; then
  echo "decode benchmark: the benchmark streams are missing; nothing measured"
  exit 0
fi

for mode in binary ascii; do
  stream=$corpus/mixed-64MiB.$mode.4096.pk
  echo "== $mode literals, 4096-byte dictionary: $(basename "$stream")"
  "$bench" "$stream" $original --runs 5
  if command -v valgrind >/dev/null; then
    out=$(mktemp)
    valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='explode(*' \
      "$bench" "$stream" --runs 1 >/dev/null 2>&1
    instructions=$(awk '/^summary:/ {print $2}' "$out")
    rm -f "$out"
    bytes=$(stat -c %s "${original:-/dev/null}" 2>/dev/null || echo 0)
    [ "$bytes" -gt 0 ] || bytes=67108864
    awk -v i="$instructions" -v b="$bytes" \
      'BEGIN { printf "callgrind: %d instructions inside explode, %.2f per output byte\n", i, i / b }'
  else
    echo "callgrind: valgrind is not installed; instructions not counted"
  fi
done
