# Convenience front end over CMake. Every target sets up what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup build test demo bench fuzz sanitize clean deb deb-check python bench-python test-tsan

setup:
	@scripts/setup.sh

# The build's tests include the npm package's and the page's, from where
# make js and make web leave them.
build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVODERI_JS_PACKAGE_DIR=$(abspath $(BUILD))/js \
	  -DVODERI_WEB_DIR=$(abspath $(BUILD))/web
	cmake --build $(BUILD) -j $(JOBS)

test: build js web
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The npm package: the library and the reader built by emscripten (whose
# tools need Debian's Node modules) in build-wasm, packed into $(BUILD)/js.
.PHONY: js
js: setup
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build-wasm -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DVODERI_JS_PACKAGE_DIR=$(abspath $(BUILD))/js
	NODE_PATH=/usr/share/nodejs cmake --build build-wasm -j $(JOBS)

# The page: one self-contained index.html in $(BUILD)/web, bundling the
# package make js staged.
.PHONY: web
web: js
	node web/build.mjs build-wasm/package $(BUILD)/web

# The README's picture of the page, taken in headless Chromium.
.PHONY: web-screenshot
web-screenshot: build web
	node web/screenshot.mjs $(BUILD) web/screenshot.png

# The npm package in Node against the native tool, and node-pkware (installed
# into $(BUILD)/bench-js for it).
.PHONY: bench-js
bench-js: build js
	node bench/js_bench.mjs $(BUILD)

demo: build
	scripts/demo.sh

# What the Python package needs built, for `python3 -m pip install ./python`
# (README, Python): its extension module, for /usr/bin/python3.
python: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target voderi_python

# The Python package against the C calls: decode, encode, four threads, memory.
bench-python: python
	cmake --build $(BUILD) -j $(JOBS) --target voderi
	bench/python_bench.sh $(BUILD)

# The benchmark report: every stage's figures and one summary table.
bench: build
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVODERI_BENCH=ON -DVODERI_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	bench/report.sh $(BUILD) build-bench

clean:
	rm -rf $(BUILD) build-*

# The Debian package, made by CPack from a build for /usr (the stub in
# lib/voderi, the manual pages compressed): exactly one .deb in $(BUILD)/deb.
deb: setup
	cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DVODERI_TESTS=OFF \
	  -DVODERI_DEBIAN_LAYOUT=ON
	cmake --build build-deb -j $(JOBS)
	rm -rf $(BUILD)/deb
	cpack --config build-deb/CPackConfig.cmake -B $(abspath $(BUILD))/deb
	rm -rf $(BUILD)/deb/_CPack_Packages

# What the package holds, the programs run from it, and lintian's verdict.
deb-check: deb
	tests/deb_check.sh $(BUILD)/deb/*.deb

.PHONY: bench-encode
bench-encode: setup
	bench/encode.sh

# Decoder: benchmark (MB/s and callgrind instructions per byte on the
# 64 MiB streams of ../shared/corpus) and bounded fuzz runs: the extractor's
# decoder kit, and the library's loop variants against the tests' reference
# decoder.
FUZZ_SECONDS ?= 60
FUZZ_CONFIGURE = cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVODERI_FUZZ=ON -DVODERI_TESTS=OFF

.PHONY: bench-decode fuzz-decode

bench-decode: setup
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVODERI_BENCH=ON -DVODERI_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target voderi_decode_bench
	bench/decode.sh build-bench/voderi_decode_bench

fuzz-decode: setup
	$(FUZZ_CONFIGURE)
	cmake --build build-fuzz -j $(JOBS) --target explode_fuzz explode_diff_fuzz
	mkdir -p build-fuzz/explode-corpus build-fuzz/explode-seeds build-fuzz/diff-corpus
	find tests/data/vectors -name '*.pk' -size -20k -exec cp {} build-fuzz/explode-seeds/ \;
	build-fuzz/explode_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=8192 -print_final_stats=1 \
	  -artifact_prefix=build-fuzz/explode- build-fuzz/explode-corpus build-fuzz/explode-seeds fuzz/regressions
	build-fuzz/explode_diff_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -print_final_stats=1 \
	  -artifact_prefix=build-fuzz/diff- build-fuzz/diff-corpus build-fuzz/explode-seeds fuzz/regressions

# Hardening: the extraction path, the reader and the pack-then-extract round
# trip under the fuzzer, the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, clang-tidy and warnings as errors, and the
# extraction benchmark.
.PHONY: fuzz-extract fuzz-reader fuzz-pack-extract test-sanitize tidy bench-extract

# The extraction target runs each input as a whole program run on a scratch
# drive under /tmp, or through the native commands; inputs stay small so that
# no output grows large. What the programs print goes to /dev/null.
fuzz-extract: setup
	$(FUZZ_CONFIGURE)
	cmake --build build-fuzz -j $(JOBS) --target extract_fuzz write_fuzz_seeds
	mkdir -p build-fuzz/extract-corpus build-fuzz/extract-seeds
	build-fuzz/write_fuzz_seeds extract build-fuzz/extract-seeds tests/data/vectors
	build-fuzz/extract_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -timeout=10 -print_final_stats=1 \
	  -artifact_prefix=build-fuzz/extract- build-fuzz/extract-corpus build-fuzz/extract-seeds fuzz/regressions/extract

# The reader over bytes in memory: no file system at all.
fuzz-reader: setup
	$(FUZZ_CONFIGURE)
	cmake --build build-fuzz -j $(JOBS) --target reader_fuzz write_fuzz_seeds
	mkdir -p build-fuzz/reader-corpus build-fuzz/reader-seeds
	build-fuzz/write_fuzz_seeds reader build-fuzz/reader-seeds tests/data/vectors
	build-fuzz/reader_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=8192 -timeout=10 -print_final_stats=1 \
	  -artifact_prefix=build-fuzz/reader- build-fuzz/reader-corpus build-fuzz/reader-seeds fuzz/regressions/reader

# A small tree packed and extracted again, in scratch directories under /tmp.
fuzz-pack-extract: setup
	$(FUZZ_CONFIGURE)
	cmake --build build-fuzz -j $(JOBS) --target pack_extract_fuzz write_fuzz_seeds
	mkdir -p build-fuzz/pack-extract-corpus build-fuzz/pack-extract-seeds
	build-fuzz/write_fuzz_seeds pack-extract build-fuzz/pack-extract-seeds tests/data/vectors
	build-fuzz/pack_extract_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=8192 -timeout=10 -print_final_stats=1 \
	  -artifact_prefix=build-fuzz/pack-extract- build-fuzz/pack-extract-corpus build-fuzz/pack-extract-seeds \
	  fuzz/regressions/pack-extract

# The codec's own targets: implode then explode at every level, mode and
# dictionary, and each push direction against the one-shot call, cut where
# the input says; seeds from the tests' data, findings kept in
# fuzz/regressions.
.PHONY: fuzz-codec
CODEC_FUZZ_TARGETS = implode_roundtrip_fuzz explode_push_fuzz implode_push_fuzz
fuzz-codec: setup
	$(FUZZ_CONFIGURE)
	cmake --build build-fuzz -j $(JOBS) --target $(CODEC_FUZZ_TARGETS) write_codec_seeds
	set -e; for target in $(CODEC_FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/$$target-corpus; \
	  build-fuzz/write_codec_seeds $$target build-fuzz/$$target-seeds tests/data; \
	  build-fuzz/$$target -max_total_time=$(FUZZ_SECONDS) -max_len=20000 -timeout=10 -print_final_stats=1 \
	    -artifact_prefix=build-fuzz/$$target- build-fuzz/$$target-corpus build-fuzz/$$target-seeds fuzz/regressions; \
	done

# Every target, one after the other, each for FUZZ_SECONDS.
fuzz: fuzz-decode fuzz-extract fuzz-reader fuzz-pack-extract fuzz-codec

SANITIZE_CXX ?= clang++

test-sanitize: setup
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(SANITIZE_CXX) \
	  -DVODERI_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# The tests of what runs on several threads (the thread pool, held streams,
# the library's implode of one input on several threads,
# pack, extract and test with -j, and the suites that extract and test run
# again with three threads) built with ThreadSanitizer, which fails on any
# data race it sees.
TSAN_TESTS = '^(WorkerPool|HeldStream|ParallelPack|ParallelImplode|Parallel|Jobs3)\.'
test-tsan: setup
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(SANITIZE_CXX) \
	  -DVODERI_THREAD_SANITIZE=ON
	cmake --build build-tsan -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --test-dir build-tsan --output-on-failure -j $(JOBS) \
	  -R $(TSAN_TESTS)

# The project's own code: warnings as errors, then clang-tidy over src/ and
# the Python package's extension module.
tidy: setup
	cmake -S . -B build-tidy -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_CXX_FLAGS=-Werror -DVODERI_TESTS=OFF
	cmake --build build-tidy -j $(JOBS)
	find src python/extension -name '*.cpp' | sort | xargs -P $(JOBS) -n 4 clang-tidy -p build-tidy --quiet --warnings-as-errors='*'

# The codec built without its inline assembly and its tests run on it.
.PHONY: test-no-assembly
test-no-assembly: setup
	cmake -S . -B build-noasm -G Ninja -DCMAKE_BUILD_TYPE=Release -DVODERI_ASSEMBLY=OFF
	cmake --build build-noasm -j $(JOBS) --target voderi_unit_tests voderi_explode_diff_fuzz_replay_tests \
	  $(addsuffix _replay,$(CODEC_FUZZ_TARGETS))
	ctest --test-dir build-noasm --output-on-failure -j $(JOBS) -R '^(Codec|Explode|Implode|Portable|.*_fuzz\.)'

bench-extract: build
	bench/extract_bench.sh $(BUILD)
