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

demo: build
	scripts/demo.sh

clean:
	rm -rf $(BUILD) build-*

.PHONY: bench-encode
bench-encode: setup
	bench/encode.sh
