# The start the benchmark scripts share, sourced with the script's own
# arguments ([BUILD_DIR] [RUNS]) once it has set `here` (its folder) and
# `bench` (how its messages name it, e.g. "threads benchmark"): sets
# `build`, `runs` and `corpus`, and gives need_programs and make_scratch.
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-5}
corpus=${VODERI_CORPUS:-$here/../../shared/corpus}

# Stops with status 2 unless every PROGRAM is built and /usr/bin/time is there.
need_programs() {
  local program
  for program in "$@"; do
    [ -x "$build/$program" ] || { echo "$bench: $build/$program is not built (make build)" >&2; exit 2; }
  done
  [ -x /usr/bin/time ] || { echo "$bench: /usr/bin/time is missing (apt-get install time)" >&2; exit 2; }
}

# `scratch`: a directory of its own named after NAME, removed on exit.
make_scratch() {
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/voderi-$1-bench-XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
}
