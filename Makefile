# The two commands a newcomer needs: `make run` and `make test`.
.PHONY: all deps build run test test-plain test-asan test-tsan bench package fuzz-long format clean

BUILD_TYPE ?= RelWithDebInfo
CMAKE_GEN = -G Ninja

all: build

deps:
	@bash scripts/deps.sh

build: deps
	@cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null
	@cmake --build build

run: build
	@./build/bin/quillanvero $(ARGS)

test: deps
	@bash scripts/test.sh

bench: build
	@bash scripts/bench.sh

package: build
	@cd build && cpack -G DEB

# Each parser fuzzed to ten million executions, its corpus kept in build-fuzz-long/
# from run to run (minutes to an hour; not part of `make test`).
fuzz-long: deps
	@FUZZ_RUNS=$${FUZZ_RUNS:-10000000} FUZZ_BUILD_DIR=build-fuzz-long bash fuzz/run.sh

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan build-tsan
