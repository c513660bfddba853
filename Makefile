# Thin wrapper over scripts/install-deps.sh and CMake.
BUILD_DIR ?= build
JOBS ?= 2
CMAKE_FLAGS ?=

.PHONY: all deps build test e2e run example bench clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	BUILD_DIR=$(BUILD_DIR) scripts/run-e2e.sh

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

bench: deps
	@scripts/install-deps.sh bench
	cmake -S . -B $(BUILD_DIR)-bench -DCMAKE_BUILD_TYPE=Release -DSKILL_BUILD_BENCH=ON -DSKILL_BUILD_TESTS=OFF
	cmake --build $(BUILD_DIR)-bench -j $(JOBS)
	$(BUILD_DIR)-bench/bench/skill_bench

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-bench
