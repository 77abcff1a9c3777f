# A small front to CMake: `make`, `make run`, `make test`.
BUILD ?= build
TEST_BUILD ?= build-test
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all run test deps clean

all: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DLINESKETCH_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

run: all
	./$(BUILD)/linesketch

test: deps
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DLINESKETCH_SANITIZE=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

deps:
	@scripts/install-deps

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
