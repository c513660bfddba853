# Thin wrapper over scripts/install-deps.sh and CMake.
BUILD_DIR ?= build
JOBS ?= 2
CMAKE_FLAGS ?=

.PHONY: all deps web build test test-sanitize e2e run example install package bench fuzz-build fuzz fuzz-smoke format format-check clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

# The page's libraries from npm, pinned by web/package-lock.json, copied
# into web/vendor/ (scripts/web-deps.sh).
web: deps
	@scripts/web-deps.sh

build: deps web $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	BUILD_DIR=$(BUILD_DIR) scripts/run-e2e.sh

# The unit and integration tests (not the browser tests) built with
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/, leak
# detection on: any report aborts the process and fails its test.
SANITIZE_DIR ?= build-asan
test-sanitize: deps web
	cmake -S . -B $(SANITIZE_DIR) -DSANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# Browser tests of the web page (Debian's Chromium, tests/e2e); screenshots
# land in build/e2e-output.
e2e: build
	BUILD_DIR=$(BUILD_DIR) scripts/run-e2e.sh

# Starts the local web service on http://127.0.0.1:8787 (Ctrl+C stops it).
run: build
	$(BUILD_DIR)/skill-convertor -serve

# One conversion of the bundled example, printed as JSON.
example: build
	$(BUILD_DIR)/skill-convertor -js-script-path examples/product-list.js \
	  -skill-domain https://shop.example/list -no-ai

# Installs the program as $(PREFIX)/bin/skill-convertor and the page under
# $(PREFIX)/share/skill-convertor/web, below $(DESTDIR) when that is set.
PREFIX ?= /usr/local
DESTDIR ?=
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# A Debian package of the same files under /usr, written to $(BUILD_DIR)/.
package: build
	@scripts/install-deps.sh package
	cd $(BUILD_DIR) && cpack -G DEB

bench: deps
	@scripts/install-deps.sh bench
	cmake -S . -B $(BUILD_DIR)-bench -DCMAKE_BUILD_TYPE=Release -DSKILL_BUILD_BENCH=ON -DSKILL_BUILD_TESTS=OFF
	cmake --build $(BUILD_DIR)-bench -j $(JOBS)
	$(BUILD_DIR)-bench/bench/skill_bench

# libFuzzer targets (fuzz/), built with clang 14, ASan and UBSan in
# $(BUILD_DIR)-fuzz; each runs FUZZ_SECONDS on a copy of its seed corpus in
# fuzz/out/. fuzz-smoke is the short run CI does.
FUZZ_SECONDS ?= 60
FUZZ_DIR ?= $(BUILD_DIR)-fuzz
fuzz-build: deps
	@scripts/install-deps.sh fuzz
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKILL_BUILD_FUZZ=ON -DSKILL_BUILD_TESTS=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_all

fuzz: fuzz-build
	fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

fuzz-smoke: fuzz-build
	fuzz/run.sh $(FUZZ_DIR) 20

# C++ sources laid out by .clang-format (clang-format 14): format-check
# fails on any file that format would change.
FORMAT_FILES = git ls-files '*.cc' '*.h'
format:
	@scripts/install-deps.sh format
	$(FORMAT_FILES) | xargs clang-format-14 -i

format-check:
	@scripts/install-deps.sh format
	$(FORMAT_FILES) | xargs clang-format-14 --dry-run --Werror

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-bench $(SANITIZE_DIR) $(FUZZ_DIR) fuzz/out
