#!/usr/bin/env bash
# Threads benchmark: what several threads give voderi pack, test and
# extract, and what a member costs pack against one stream.
#
#   bench/parallel_bench.sh [BUILD_DIR] [RUNS]
#
# Inputs are cut in a scratch directory from mixed-64MiB.bin
# (../shared/corpus; the benchmark says so and stops when it is missing):
# - a tree of 64 MiB in 256 files of 256 KiB, packed at the default level
#   with 1 and 4 threads: wall time, fastest and median of RUNS, the runs
#   interleaved. Target: 4 threads in at most 1/3 of 1 thread's time, on a
#   machine with 4 or more processors. Peak memory with 1, 4 and 8 threads.
# - the 64 MiB input as one file, packed at the default level with 1 and 4
#   threads (a member imploded in pieces on every thread): wall time,
#   fastest and median of RUNS, interleaved, and peak memory.
# - 5,000 files of 4,300 bytes (the first 21.5 MB): voderi test of their
#   archive with 1 and 4 threads (target: at most 1/2.5 of 1 thread's wall
#   time), and voderi extract beside it.
# - voderi implode of the 64 MiB input, a file on standard input, with 1 and
#   4 threads: wall time (target as pack's), and each level's stream against
#   one stream of the same bytes through a pipe (target: at most 0.05% more).
# - The same 5,000 files packed with one thread against voderi implode -j 1 of
#   their bytes as one stream, at each level, processor time (user +
#   system), fastest of RUNS: target at most 1.15x. And the pack with
#   automatic literals against each literal mode alone: at most 1.10x.
# Every figure is printed with the machine's processor count and load.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bench="threads benchmark"
source "$here/bench_start.sh"
voderi=$build/voderi

need_programs voderi
if [ ! -f "$corpus/mixed-64MiB.bin" ]; then
  echo "threads benchmark: $corpus/mixed-64MiB.bin is missing; nothing measured"
  exit 0
fi
make_scratch threads

python3 - "$voderi" "$corpus/mixed-64MiB.bin" "$scratch" "$runs" <<'EOF'
import os, shutil, statistics, subprocess, sys, time

voderi, mixed, scratch, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
cores = len(os.sched_getaffinity(0))

def load():
    return "%.2f %.2f %.2f" % os.getloadavg()

print(f"processors this process may run on: {cores} (online: {os.cpu_count()}); load average {load()}")

# A tree of 64 MiB: 16 directories of 16 files of 256 KiB, in the order of the input.
tree = os.path.join(scratch, "tree")
piece = 256 << 10
with open(mixed, "rb") as source:
    for i in range(os.path.getsize(mixed) // piece):
        folder = os.path.join(tree, "D%02d" % (i // 16))
        os.makedirs(folder, exist_ok=True)
        open(os.path.join(folder, "F%03d.BIN" % i), "wb").write(source.read(piece))

# 5,000 files of 4,300 bytes in 50 directories, named so that pack takes
# them in the order of the input, and the same bytes as one file.
small = os.path.join(scratch, "small")
size, count = 4300, 5000
one_stream = os.path.join(scratch, "small.bin")
with open(mixed, "rb") as source, open(one_stream, "wb") as whole:
    for i in range(count):
        folder = os.path.join(small, "D%02d" % (i // 100))
        os.makedirs(folder, exist_ok=True)
        block = source.read(size)
        open(os.path.join(folder, "F%04d.BIN" % i), "wb").write(block)
        whole.write(block)

def peak_mib(words):
    """Peak resident MiB of one run, as /usr/bin/time reports it (a child's own
    figure would count this process's pages from before its exec)."""
    done = subprocess.run(["/usr/bin/time", "-f", "%M", *words], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          check=True, text=True)
    return int(done.stderr.strip().splitlines()[-1]) / 1024

def run(words, stdin=None, cwd=None):
    """Wall seconds and processor seconds (user + system) of one run."""
    start = time.perf_counter()
    with open(stdin or os.devnull, "rb") as given, open(os.devnull, "wb") as nothing:
        process = subprocess.Popen(words, stdin=given, stdout=nothing, stderr=subprocess.PIPE, cwd=cwd)
        _, status, usage = os.wait4(process.pid, 0)
        error = process.stderr.read()
        process.stderr.close()
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("threads benchmark: %s failed: %s" % (" ".join(words), error.decode(errors="replace")))
    return wall, usage.ru_utime + usage.ru_stime

def interleaved(variants, times, before=None, stdin=None):
    """{name: [(wall, cpu, rss), ...]} over `times` rounds of every variant in turn."""
    results = {name: [] for name in variants}
    for _ in range(times):
        for name, words in variants.items():
            if before:
                before()
            results[name].append(run(words, stdin=stdin))
    return results

def fastest(samples, field):
    return min(sample[field] for sample in samples)

def median(samples, field):
    return statistics.median(sample[field] for sample in samples)

def verdict(value, limit):
    return "met" if value <= limit else "MISSED"

def print_times(samples, label="", scale=1, unit="s", places=3):
    """A line per thread count: the fastest and median wall time, the fastest processor time."""
    for j, taken in samples.items():
        print(f"  {label}-j {j}: fastest {fastest(taken, 0) * scale:.{places}f} {unit}, "
              f"median {median(taken, 0) * scale:.{places}f} {unit}, processor {fastest(taken, 1) * scale:.{places}f} {unit}")

def wall_ratios(samples):
    """4 threads against 1: the fastest runs' wall time, and the medians'."""
    return fastest(samples[4], 0) / fastest(samples[1], 0), median(samples[4], 0) / median(samples[1], 0)

out = os.path.join(scratch, "OUT.EXE")

print("\n== pack of a 64 MiB tree of 256 files, default level, wall time")
pack_tree = interleaved({j: [voderi, "pack", "-q", "-j", str(j), "-o", out, tree] for j in (1, 4)}, runs)
print_times(pack_tree)
ratio, medians = wall_ratios(pack_tree)
print(f"pack of the 64 MiB tree, 4 threads / 1 thread (wall, fastest): {ratio:.3f} "
      f"(medians {medians:.3f}); target <= 0.333 on {cores} processors")
print(f"  {verdict(ratio, 1 / 3)}  pack of a 64 MiB tree: 4 threads / 1 thread (wall) {ratio:.3f} (<= 0.333)")
for j in (1, 4, 8):
    print(f"pack of the 64 MiB tree, peak memory with -j {j}: {peak_mib([voderi, 'pack', '-q', '-j', str(j), '-o', out, tree]):.1f} MiB")

print("\n== pack of the 64 MiB input as one file, default level, wall time")
pack_one = interleaved({j: [voderi, "pack", "-q", "-j", str(j), "-o", out, mixed] for j in (1, 4)}, runs)
print_times(pack_one)
for j in (1, 4):
    print(f"pack of one 64 MiB file, peak memory with -j {j}: {peak_mib([voderi, 'pack', '-q', '-j', str(j), '-o', out, mixed]):.1f} MiB")
ratio, medians = wall_ratios(pack_one)
print(f"pack of one 64 MiB file, 4 threads / 1 thread (wall, fastest): {ratio:.3f} "
      f"(medians {medians:.3f}) on {cores} processors, load {load()}")

print("\n== implode of the 64 MiB input on standard input (a file: cut in pieces of 1 MiB), wall time")
implode_file = interleaved({j: [voderi, "implode", "-j", str(j)] for j in (1, 4)}, runs, stdin=mixed)
print_times(implode_file)
ratio, medians = wall_ratios(implode_file)
print(f"implode of the 64 MiB input, 4 threads / 1 thread (wall, fastest): {ratio:.3f} "
      f"(medians {medians:.3f}); target <= 0.333 on {cores} processors")
print(f"  {verdict(ratio, 1 / 3)}  implode -j of the 64 MiB input: 4 threads / 1 thread (wall) {ratio:.3f} (<= 0.333)")
for level, flags in (("--fast", ["--fast"]), ("default", []), ("--best", ["--best"])):
    for mode in ("binary", "auto"):
        words = [voderi, "implode", *flags, "--literals", mode]
        with open(mixed, "rb") as given:
            whole = given.read()
        one = len(subprocess.run(words, input=whole, stdout=subprocess.PIPE, check=True).stdout)
        with open(mixed, "rb") as given:
            split = len(subprocess.run([*words, "-j", "4"], stdin=given, stdout=subprocess.PIPE, check=True).stdout)
        cost = (split - one) / one * 100
        print(f"{level}, {mode} literals: one stream (a pipe) {one} bytes, pieces on 4 threads {split} bytes: {cost:+.4f}%")
        print(f"  {verdict(cost, 0.05)}  implode -j 4 of the 64 MiB input, {level}, {mode}: size against one stream {cost:+.4f}% (<= 0.05%)")

archive = os.path.join(scratch, "SMALL.EXE")
run([voderi, "pack", "-q", "-o", archive, small])
print(f"\n== test and extract of an archive of 5,000 members ({os.path.getsize(archive)} bytes), wall time")
quick = max(runs * 3, 9)
tests = interleaved({j: [voderi, "test", "-q", "-j", str(j), archive] for j in (1, 4)}, quick)
unpacked = os.path.join(scratch, "unpacked")
extracts = interleaved({j: [voderi, "extract", "-q", "-j", str(j), "-d", unpacked, archive] for j in (1, 4)}, quick,
                       before=lambda: shutil.rmtree(unpacked, ignore_errors=True))
for what, results in (("test", tests), ("extract", extracts)):
    print_times(results, label=what + " ", scale=1000, unit="ms", places=1)
for j in (1, 4, 8):
    print(f"test of 5,000 members, peak memory with -j {j}: {peak_mib([voderi, 'test', '-q', '-j', str(j), archive]):.1f} MiB")
test_ratio, test_medians = wall_ratios(tests)
extract_ratio, extract_medians = wall_ratios(extracts)
print(f"test of 5,000 members, 4 threads / 1 thread (wall, fastest): {test_ratio:.3f} "
      f"(medians {test_medians:.3f}); target <= 0.400")
print(f"extract of 5,000 members, 4 threads / 1 thread (wall, fastest): {extract_ratio:.3f} "
      f"(medians {extract_medians:.3f})")
print(f"  {verdict(test_ratio, 0.4)}  test of 5,000 members: 4 threads / 1 thread (wall) {test_ratio:.3f} (<= 0.400)")

print("\n== pack of the 5,000 files with one thread against one stream of their bytes, processor time")
levels = {"--fast": ["--fast"], "default": [], "--best": ["--best"]}
for level, flags in levels.items():
    variants = {
        "pack": [voderi, "pack", "-q", "-j", "1", *flags, "-o", out, small],
        "implode": [voderi, "implode", "-j", "1", *flags],
    }
    samples = {name: [] for name in variants}
    for _ in range(runs):
        samples["pack"].append(run(variants["pack"]))
        samples["implode"].append(run(variants["implode"], stdin=one_stream))
    pack_cpu, implode_cpu = fastest(samples["pack"], 1), fastest(samples["implode"], 1)
    ratio = pack_cpu / implode_cpu
    print(f"{level}: pack {pack_cpu:.3f} s, one stream {implode_cpu:.3f} s: pack / one stream {ratio:.3f}; target <= 1.15")
    print(f"  {verdict(ratio, 1.15)}  pack of 5,000 files / one stream, {level} (processor) {ratio:.3f} (<= 1.15)")
    modes = {mode: [voderi, "pack", "-q", "-j", "1", *flags, "--literals", mode, "-o", out, small]
             for mode in ("auto", "binary", "ascii")}
    by_mode = interleaved(modes, runs)
    auto = fastest(by_mode["auto"], 1)
    for mode in ("binary", "ascii"):
        ratio = auto / fastest(by_mode[mode], 1)
        print(f"{level}: pack with automatic literals / {mode} alone {ratio:.3f} ({auto:.3f} s against "
              f"{fastest(by_mode[mode], 1):.3f} s); target <= 1.10")
        print(f"  {verdict(ratio, 1.10)}  pack of 5,000 files, auto / {mode} literals, {level} (processor) {ratio:.3f} (<= 1.10)")
print(f"\nload average at the end: {load()}")
EOF
