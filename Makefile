# The two commands a new user needs: `make run` and `make test`. Both install what is
# missing first, so they work on a fresh Debian 12 machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CTEST_ARGS ?=

.PHONY: all deps configure build test run bench fuzz clean format

all: build

deps:
	./scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
		cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo; \
	fi

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 \
		ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

# Only what the demo runs; `make test` and `make bench` build the rest.
run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target quor_demo
	./scripts/demo $(BUILD_DIR)

# Builds the fuzz targets and runs each for FUZZ_SECONDS (or FUZZ_RUNS executions), keeping
# what they find between runs: `make fuzz FUZZ_SECONDS=600 FUZZ_TARGETS="fuzz_plist"`.
FUZZ_SECONDS ?= 60
FUZZ_RUNS ?=
FUZZ_TARGETS ?=
fuzz: build
	./scripts/fuzz --keep $(if $(FUZZ_RUNS),--runs $(FUZZ_RUNS),--seconds $(FUZZ_SECONDS)) \
		$(BUILD_DIR)/fuzz/bin $(FUZZ_TARGETS)

bench: build
	./bench/run $(BUILD_DIR)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR)
