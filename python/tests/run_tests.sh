#!/usr/bin/env bash
# The package as a user meets it: a fresh virtual environment of the
# interpreter the extension was built for (Debian's, with its own packages
# seen, for pytest), the README's install command run in it from the
# repository, then the package's tests there, from outside the repository
# so that nothing but the installed package can be imported.
#
#   run_tests.sh PYTHON BUILD_DIR SOURCE_DIR
set -euo pipefail
python=$1
build=$(cd "$2" && pwd)
source=$(cd "$3" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$python" -m venv --system-site-packages "$scratch/venv"
. "$scratch/venv/bin/activate"
# Nothing is written into the repository: no bytecode beside the tests.
export VODERI_BUILD_DIR=$build VODERI_SOURCE_DIR=$source PIP_DISABLE_PIP_VERSION_CHECK=1 PYTHONDONTWRITEBYTECODE=1
cd "$source"
python3 -m pip install ./python
cd "$scratch"
python3 -m pytest -p no:cacheprovider -q "$source/python/tests"
