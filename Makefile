# A small front to CMake, so that `make`, `make run` and `make test` are all
# a newcomer needs. Each installs the Debian packages it is missing first.
BUILD ?= build
TEST_BUILD ?= build-test
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all run test bench clean

all:
	@scripts/install-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DLINESKETCH_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

run: all
	./$(BUILD)/linesketch

# The tests run under AddressSanitizer and UndefinedBehaviorSanitizer.
test:
	@scripts/install-deps test
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DLINESKETCH_SANITIZE=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
