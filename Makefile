# Convenience front end over CMake. Every target sets up what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup build test demo bench fuzz sanitize clean

setup:
	@scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-*

# Decoder: benchmark (MB/s and callgrind instructions per byte on the
# 64 MiB streams of ../shared/corpus) and a bounded fuzz run.
FUZZ_SECONDS ?= 60

.PHONY: bench-decode fuzz-decode

bench-decode: setup
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVODERI_BENCH=ON -DVODERI_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target voderi_decode_bench
	bench/decode.sh build-bench/voderi_decode_bench

fuzz-decode: setup
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DVODERI_FUZZ=ON -DVODERI_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS) --target explode_fuzz
	mkdir -p build-fuzz/explode-corpus build-fuzz/explode-seeds
	find tests/data/vectors -name '*.pk' -size -20k -exec cp {} build-fuzz/explode-seeds/ \;
	build-fuzz/explode_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=8192 -print_final_stats=1 \
	  build-fuzz/explode-corpus build-fuzz/explode-seeds
