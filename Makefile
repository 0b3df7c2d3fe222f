# The two commands of the README. Both install what is missing first.
BUILD_DIR ?= build
CMAKE_FLAGS ?=

# `make fuzz`: each fuzz target of tests/fuzz for FUZZ_SECONDS seconds
# (FUZZ_TARGETS: some of them only), built with clang in FUZZ_BUILD_DIR.
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=

.PHONY: all deps configure build program run test bench bench-large fuzz clean

all: build

deps:
	@./scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR)

# Only the program and the files beside it: the tests and benchmarks wait
# for `make test` and `make bench`.
program: configure
	@cmake --build $(BUILD_DIR) --target tarnwick

run: program
	@./scripts/run-program $(BUILD_DIR)/bin/tarnwick

test: build
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$$(nproc)

bench: build
	@./scripts/run-benchmarks $(BUILD_DIR)

# `make bench-large`: the whole cycle of adding an entry on a log of
# 1,000,000 entries, generated once into $(BUILD_DIR)/bench-large/ and kept
# there for later runs.
bench-large: build
	@./scripts/run-benchmarks $(BUILD_DIR) large

fuzz:
	@./scripts/install-deps fuzz
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DTARNWICK_FUZZ=ON > /dev/null
	@cmake --build $(FUZZ_BUILD_DIR) --target tarnwick_fuzz_targets
	@./scripts/run-fuzzers $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_BUILD_DIR)
