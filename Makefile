# A small front to CMake, so that `make`, `make run` and `make test` are all
# a newcomer needs. Each installs the Debian packages it is missing first.
BUILD ?= build
TEST_BUILD ?= build-test
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
SCRIPT_FUZZ_SECONDS ?= 20
PICTURE_FUZZ_SECONDS ?= 20

BENCH_BUILD ?= build-bench

.PHONY: all run test fuzz bench clean

all:
	@scripts/install-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DLINESKETCH_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

# make run ARGS="--scale 3" passes options to the program.
run: all
	./$(BUILD)/linesketch $(ARGS)

# The tests run under AddressSanitizer and UndefinedBehaviorSanitizer.
test:
	@scripts/install-deps test
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLINESKETCH_SANITIZE=ON -DLINESKETCH_WERROR=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

# Plays random key presses through the editor for FUZZ_SECONDS, reads random
# key scripts for SCRIPT_FUZZ_SECONDS and random picture files for
# PICTURE_FUZZ_SECONDS (clang's libFuzzer).
fuzz:
	@scripts/install-deps fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DLINESKETCH_SANITIZE=ON -DLINESKETCH_TESTS=OFF -DLINESKETCH_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target editor_fuzzer key_script_fuzzer picture_fuzzer
	mkdir -p $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/scripts $(FUZZ_BUILD)/pictures
	$(FUZZ_BUILD)/tests/fuzz/editor_fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
		$(FUZZ_BUILD)/corpus tests/fuzz/corpus
	$(FUZZ_BUILD)/tests/fuzz/key_script_fuzzer -max_total_time=$(SCRIPT_FUZZ_SECONDS) \
		-max_len=8192 $(FUZZ_BUILD)/scripts tests/fuzz/scripts
	$(FUZZ_BUILD)/tests/fuzz/picture_fuzzer -max_total_time=$(PICTURE_FUZZ_SECONDS) \
		-max_len=8192 $(FUZZ_BUILD)/pictures tests/fuzz/pictures

# Every figure in the README's table of measurements, from a release build.
bench:
	@scripts/install-deps bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DLINESKETCH_TESTS=OFF -DLINESKETCH_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	$(BENCH_BUILD)/bench/editor_bench
	bench/replay.sh $(BENCH_BUILD)/linesketch
	bench/headless_startup.sh $(BENCH_BUILD)/linesketch
	bench/window.sh $(BENCH_BUILD)/linesketch
	bench/idle_cpu.sh $(BENCH_BUILD)/linesketch

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD)
