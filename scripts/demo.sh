#!/usr/bin/env bash
# The main job: pack the example tree into a self-extracting file, list it,
# extract it into a fresh directory and show what was made. Expects a build
# in $BUILD (default build/, as `make build` leaves it).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
demo="$BUILD/demo"

rm -rf "$demo"
mkdir -p "$demo/c"
# Drive C: of the extractor is this fresh directory; the self-extracting
# file lies on it too, so that it finds itself as C:\DEMO.EXE.
export VODERI_DRIVES="C=$PWD/$demo/c"
sfx="$demo/c/DEMO.EXE"

echo "\$ voderi pack -o $sfx --label 'VODERI DEMO' examples/demo"
"$BUILD/voderi" pack -o "$sfx" --label 'VODERI DEMO' examples/demo
echo
echo "\$ DEMO.EXE /I"
"$sfx" /I
echo
echo "\$ DEMO.EXE C:\\OUT /D"
"$sfx" 'C:\OUT' /D
echo
echo "made in C:\\OUT ($demo/c/OUT):"
(cd "$demo/c/OUT" && find . -type f -printf '%TY-%Tm-%Td %TH:%TM:%.2TS %8s  %P\n' | sort -k4)
echo
(cd "$demo/c/OUT" && find . -type f | sort | xargs sha256sum)
if diff -r examples/demo "$demo/c/OUT" >/dev/null; then
  echo "every file matches examples/demo"
else
  echo "the extracted files differ from examples/demo" >&2
  exit 1
fi
