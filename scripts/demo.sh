#!/usr/bin/env bash
# The main job: pack the example tree into a self-extracting file, list it,
# extract it into a fresh directory with the extractor and with voderi
# extract, and show what was made. Expects a build in $BUILD (default build/,
# as `make build` leaves it); everything it makes lies in $BUILD/demo. The
# README's sample outputs are this script's own (tests/readme_check.py).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
demo="$BUILD/demo"
voderi="$BUILD/voderi"

rm -rf "$demo"
mkdir -p "$demo/c"
# The example tree with fixed stamps (local time), so that every run lists
# the same dates and times.
cp -R examples/demo "$demo/demo"
find "$demo/demo" -type f -exec touch -d '2025-04-15 12:00:00' {} +
# Drive C: of the extractor is this fresh directory; the self-extracting
# file lies on it too, so that it finds itself as C:\DEMO.EXE.
export VODERI_DRIVES="C=$(cd "$demo/c" && pwd)"
sfx="$demo/c/DEMO.EXE"

echo "\$ voderi pack -o $sfx --label 'VODERI DEMO' $demo/demo"
"$voderi" pack -o "$sfx" --label 'VODERI DEMO' "$demo/demo"
echo
echo "\$ DEMO.EXE /I"
"$sfx" /I
echo
echo "\$ DEMO.EXE C:\\OUT /D"
"$sfx" 'C:\OUT' /D
echo
echo "\$ voderi list DEMO.EXE"
"$voderi" list "$sfx"
echo
echo "\$ voderi list --json --sizes DEMO.EXE DOC/NOTES.TXT"
"$voderi" list --json --sizes "$sfx" DOC/NOTES.TXT
echo
echo "\$ voderi test DEMO.EXE"
"$voderi" test "$sfx"
echo
echo "\$ voderi extract -v -d unpacked DEMO.EXE"
"$voderi" extract -v -d "$demo/c/unpacked" "$sfx" 2>&1
echo
echo "made in C:\\OUT ($demo/c/OUT):"
(cd "$demo/c/OUT" && find . -type f -printf '%TY-%Tm-%Td %TH:%TM:%.2TS %8s  %P\n' | sort -k4)
echo
(cd "$demo/c/OUT" && find . -type f | sort | xargs sha256sum)
for made in "$demo/c/OUT" "$demo/c/unpacked"; do
  if ! diff -r examples/demo "$made" >/dev/null; then
    echo "the files in $made differ from examples/demo" >&2
    exit 1
  fi
done
echo "every file in both matches examples/demo"
