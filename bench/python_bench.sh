#!/usr/bin/env bash
# The Python package's benchmark: installed as the README says into a
# virtual environment made for the run, then bench/python_bench.py there.
#
#   bench/python_bench.sh BUILD_DIR [PYTHON]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
python=${2:-/usr/bin/python3}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$python" -m venv "$scratch/venv"
cd "$here/.."
VODERI_BUILD_DIR=$build PIP_DISABLE_PIP_VERSION_CHECK=1 "$scratch/venv/bin/python3" -m pip install -q ./python
cd "$scratch"
"$scratch/venv/bin/python3" "$here/python_bench.py" "$build"
