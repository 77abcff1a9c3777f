# A small front to CMake and its presets (CMakePresets.json), so that `make`,
# `make run` and `make test` are all a newcomer needs. Each installs the
# Debian packages it is missing first.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# make install PREFIX=/usr DESTDIR=/tmp/stage puts the program under
# /tmp/stage/usr, as a packager would.
PREFIX ?= /usr/local
DESTDIR ?=

FUZZ_SECONDS ?= 60
SCRIPT_FUZZ_SECONDS ?= 20
PICTURE_FUZZ_SECONDS ?= 20
TERMINAL_FUZZ_SECONDS ?= 20

# The presets' build directories.
BUILD := build
TEST_BUILD := build-dev
FUZZ_BUILD := build-fuzz
BENCH_BUILD := build-bench
WEB_BUILD := build-wasm
WEB_SITE := build-web
WEB_PORT ?= 8000
WINDOWS_BUILD := build-windows
# Debian's Emscripten finds its JavaScript modules (acorn) there.
WEB_ENV := NODE_PATH=/usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))

.PHONY: all run test check fuzz bench install package web web-serve web-browser web-test web-bench \
	windows windows-test clean

all:
	@scripts/install-deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

# make run ARGS="--scale 3" passes options to the program.
run: all
	./$(BUILD)/linesketch $(ARGS)

# The tests run under AddressSanitizer and UndefinedBehaviorSanitizer, with
# warnings as errors: the dev preset.
test:
	@scripts/install-deps test
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)
	ctest --preset dev -j $(JOBS)

# The quick tests, after a change: those that need no display, terminal,
# signal or killed process of their own (ctest's label slow marks the rest).
check:
	@scripts/install-deps test
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)
	ctest --preset quick -j $(JOBS)

# Plays random key presses through the editor for FUZZ_SECONDS, reads random
# key scripts for SCRIPT_FUZZ_SECONDS and random picture files for
# PICTURE_FUZZ_SECONDS, and decodes random keys among a terminal's answers
# for TERMINAL_FUZZ_SECONDS (clang's libFuzzer).
fuzz:
	@scripts/install-deps fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	mkdir -p $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/scripts $(FUZZ_BUILD)/pictures \
		$(FUZZ_BUILD)/terminal
	$(FUZZ_BUILD)/tests/fuzz/editor_fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
		$(FUZZ_BUILD)/corpus tests/fuzz/corpus
	$(FUZZ_BUILD)/tests/fuzz/key_script_fuzzer -max_total_time=$(SCRIPT_FUZZ_SECONDS) \
		-max_len=8192 $(FUZZ_BUILD)/scripts tests/fuzz/scripts
	$(FUZZ_BUILD)/tests/fuzz/picture_fuzzer -max_total_time=$(PICTURE_FUZZ_SECONDS) \
		-max_len=8192 $(FUZZ_BUILD)/pictures tests/fuzz/pictures
	$(FUZZ_BUILD)/tests/fuzz/terminal_keys_fuzzer -max_total_time=$(TERMINAL_FUZZ_SECONDS) \
		-max_len=4096 $(FUZZ_BUILD)/terminal tests/fuzz/terminal

# Every figure in docs/measurements.md, from a release build
# and the fuzz build; the page's own are `make web-bench`.
bench:
	@scripts/install-deps bench fuzz
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	$(BENCH_BUILD)/bench/editor_bench
	$(BENCH_BUILD)/bench/terminal_bench
	$(BENCH_BUILD)/bench/terminal_bytes
	bench/replay.sh $(BENCH_BUILD)/linesketch
	bench/headless_startup.sh $(BENCH_BUILD)/linesketch
	bench/window.sh $(BENCH_BUILD)/linesketch 200 --scale 4
	bench/window.sh $(BENCH_BUILD)/linesketch 200 --scale 4 --renderer gl
	bench/window_latency.py $(BENCH_BUILD)/linesketch 200 --scale 4
	bench/idle_cpu.sh $(BENCH_BUILD)/linesketch
	bench/idle_terminal.sh $(BENCH_BUILD)/linesketch
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	bench/fuzz_rate.sh $(FUZZ_BUILD)/tests/fuzz/editor_fuzzer

# The page: $(WEB_SITE)/ holds index.html, linesketch.js, linesketch.wasm and
# their style and icon, to be served as they are from any static host; the
# build itself is in $(WEB_BUILD)/. zlib and libpng come from Debian's source
# packages (scripts/fetch-web-libs).
web:
	@scripts/install-deps web
	scripts/fetch-web-libs $(WEB_BUILD)/web-libs
	$(WEB_ENV) emcmake cmake --preset web
	$(WEB_ENV) cmake --build --preset web -j $(JOBS)

# Serves the page on this machine only.
web-serve: web
	@echo "linesketch in the browser: http://127.0.0.1:$(WEB_PORT)/  (Ctrl+C stops)"
	python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory $(WEB_SITE)

# Chromium and the locked playwright-core that drives it.
web-browser:
	@scripts/install-deps web-test
	cd tests/web && npm ci --no-audit --no-fund --loglevel=error

# The page in headless Chromium, compared with the program's headless runs:
# every tests/web/*_test.mjs.
web-test: web all web-browser
	@status=0; for test in tests/web/*_test.mjs; do \
		echo "node $$test"; node $$test $(WEB_SITE) $(BUILD)/linesketch || status=1; \
	done; exit $$status

# The page's figures: its first frame, key to frame, left idle for 10 s, and
# a save and a reload among 20,000 pictures.
web-bench: web web-browser
	node bench/page.mjs $(WEB_SITE)

# 64-bit Windows, cross-compiled with MinGW-w64:
# $(WINDOWS_BUILD)/linesketch-VERSION-win64.zip holds linesketch.exe (SDL2,
# libpng, zlib and the C++ runtime linked in), the README and the licence.
# The libraries are built once from Debian's source packages
# (scripts/fetch-windows-libs, scripts/build-windows-libs).
windows:
	@scripts/install-deps windows
	scripts/fetch-windows-libs $(WINDOWS_BUILD)/windows-libs
	scripts/build-windows-libs $(WINDOWS_BUILD)/windows-libs
	cmake --preset windows
	@# Wine's first start makes its C: drive in the build, once, before the
	@# build lists the tests through it.
	[ -f $(WINDOWS_BUILD)/wine/system.reg ] || WINEPREFIX=$(CURDIR)/$(WINDOWS_BUILD)/wine \
		WINEDEBUG=-all wineboot -i </dev/null >/dev/null 2>&1
	cmake --build --preset windows -j $(JOBS)
	cpack --preset windows
	ls -l $(WINDOWS_BUILD)/linesketch-*-win64.zip

# The Windows build's tests under Wine: its unit tests, its screenshots and
# pictures compared byte for byte with the Linux program's, and its window
# on a display of its own.
windows-test: windows all
	scripts/with-xvfb tests/windows/run-tests $(WINDOWS_BUILD) $(BUILD)/linesketch

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# A Debian package of the release build: build/linesketch_VERSION_ARCH.deb.
package: all
	@scripts/install-deps package
	cpack --preset release

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(WEB_BUILD) $(WEB_SITE) \
		$(WINDOWS_BUILD)
