#!/usr/bin/env bash
# Extraction benchmark: a self-extracting file with one member, the 64 MiB
# benchmark input's binary-literal stream, extracted by unvoderi into a
# scratch drive, against `voderi explode` of the same stream into a file.
# Reports medians of the runs (interleaved, so that a busy machine hurts both
# alike), their ratio and the peak resident set of each.
#
#   bench/extract_bench.sh [BUILD_DIR] [RUNS]
#
# Targets: extraction within 1.3 times the decode, peak RSS below 8 MiB.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bench="extract benchmark"
source "$here/bench_start.sh"
stream=$corpus/mixed-64MiB.binary.4096.pk
original=$corpus/mixed-64MiB.bin

need_programs voderi unvoderi voderi-sfx
if [ ! -f "$stream" ]; then
  echo "extract benchmark: the corpus is missing ($stream); nothing measured"
  exit 0
fi

make_scratch extract
mkdir -p "$scratch/c"

# The file the packer would write: stub, archive header, one member, trailer.
python3 - "$build/voderi-sfx" "$stream" "$scratch/c/SETUP.EXE" <<'EOF'
import struct, sys
stub, stream, out = sys.argv[1:4]
image = open(stub, 'rb').read()
data = open(stream, 'rb').read()
name = b'\\BENCH/MIXED.BIN\0'
date = (2025 - 1980) * 512 + 4 * 32 + 15
time = 12 * 2048
with open(out, 'wb') as f:
    f.write(image)
    f.write(b'-NUPT\0\x02\x00')
    f.write(struct.pack('<HIIHHH', 10, len(data), 0, date, time, len(name)))
    f.write(name)
    f.write(data)
    f.write(struct.pack('<HIIII', 0, 0, 1, len(image), 0) + bytes(26))
EOF

now() { date +%s.%N; }
# Runs a command once, with the caller's redirections; appends its seconds to
# the list named by $1 and its peak RSS (KiB) to the one named by $2.
measure() {
  local times=$1 rss=$2
  shift 2
  local start end
  start=$(now)
  /usr/bin/time -f %M -o "$scratch/rss" "$@"
  end=$(now)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f\n", e - s }' >> "$scratch/$times"
  cat "$scratch/rss" >> "$scratch/$rss"
}

for _ in $(seq "$runs"); do
  measure decode.times decode.rss "$build/voderi" explode < "$stream" > "$scratch/decoded"
  measure extract.times extract.rss env -C "$scratch/c" VODERI_DRIVES="C=$scratch/c" \
    "$build/unvoderi" 'C:\SETUP.EXE' 'C:\OUT' /Q > /dev/null
done

if [ -f "$original" ]; then
  cmp -s "$scratch/decoded" "$original" || { echo "extract benchmark: the decode differs from $original" >&2; exit 1; }
  cmp -s "$scratch/c/OUT/MIXED.BIN" "$original" || { echo "extract benchmark: the extracted file differs from $original" >&2; exit 1; }
else
  echo "extract benchmark: $original is missing; outputs not checked"
fi

median() { sort -g "$scratch/$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
largest() { sort -g "$scratch/$1" | tail -1; }

bytes=$(stat -c %s "$scratch/decoded")
decode_s=$(median decode.times)
extract_s=$(median extract.times)
decode_rss=$(largest decode.rss)
extract_rss=$(largest extract.rss)
awk -v b="$bytes" -v d="$decode_s" -v e="$extract_s" -v dr="$decode_rss" -v er="$extract_rss" -v n="$runs" 'BEGIN {
  printf "extract benchmark: %s, %d bytes out, median of %d runs\n", "mixed-64MiB.binary.4096.pk", b, n
  printf "%-34s %10s %10s %12s\n", "", "seconds", "MB/s", "peak RSS"
  printf "%-34s %10.3f %10.1f %9.2f MiB\n", "voderi explode < stream > file", d, b / d / 1e6, dr / 1024
  printf "%-34s %10.3f %10.1f %9.2f MiB\n", "unvoderi SETUP.EXE C:\\OUT", e, b / e / 1e6, er / 1024
  printf "extract / decode time: %.3f (target <= 1.3: %s)\n", e / d, (e / d <= 1.3) ? "met" : "missed"
  printf "extraction peak RSS: %.2f MiB (target < 8 MiB: %s)\n", er / 1024, (er / 1024 < 8) ? "met" : "missed"
}'
