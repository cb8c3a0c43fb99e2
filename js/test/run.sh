#!/usr/bin/env bash
# Runs one of the package's test files as a user meets the package: the one
# .tgz that make js left in PACKAGE_DIR, installed offline into a new, empty
# project, and the test file run there by Node's test runner.
#
#   js/test/run.sh PACKAGE_DIR TEST_FILE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
package_dir=$(cd "$1" && pwd)
test_file=$2
shopt -s nullglob
tarballs=("$package_dir"/*.tgz)
if [ ${#tarballs[@]} -ne 1 ]; then
  echo "expected exactly one .tgz in $package_dir, found ${#tarballs[@]} (make js builds it)" >&2
  exit 1
fi
project=$(mktemp -d)
trap 'rm -rf "$project"' EXIT
cd "$project"
printf '{ "name": "consumer", "private": true, "type": "module" }\n' > package.json
npm install --offline --no-audit --no-fund --silent "${tarballs[0]}"
cp "$here/helpers.mjs" "$here/$test_file" .
VODERI_JS_TARBALL=${tarballs[0]} node --test "$test_file"
