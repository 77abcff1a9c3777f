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
SOAK_KEYS ?= 10000000000
SOAK_SECONDS ?= 900
RENDER_FUZZ_SECONDS ?= 10
SDL_KEYS_FUZZ_SECONDS ?= 5
WEB_KEYS_FUZZ_SECONDS ?= 5
LAYOUT_FUZZ_SECONDS ?= 5
OPTIONS_FUZZ_SECONDS ?= 5
KEPT_FUZZ_SECONDS ?= 10
# make fuzz FUZZERS=editor runs that one only.
FUZZERS ?= editor key_script picture terminal_keys terminal_render sdl_keys web_keys frame_layout \
	options kept_recovery

# The presets' build directories.
BUILD := build
TEST_BUILD := build-dev
FUZZ_BUILD := build-fuzz
COVERAGE_BUILD := build-fuzz-coverage
BENCH_BUILD := build-bench
WEB_BUILD := build-wasm
WEB_SITE := build-web
WEB_PORT ?= 8000
WINDOWS_BUILD := build-windows
# Debian's Emscripten finds its JavaScript modules (acorn) there.
WEB_ENV := NODE_PATH=/usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))

.PHONY: all run test check fuzz fuzz-coverage soak bench install package web web-serve web-browser web-test web-bench \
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

# Each fuzzer: its seconds, its seeds in tests/fuzz/ (and its corpus of the
# same name in $(FUZZ_BUILD)/), its options. The editor's and the key
# scripts' inputs go to full length at once: a full table of segments and
# more.
FUZZ_LONG_INPUTS := -len_control=0 -max_len=16384
fuzz_editor := $(FUZZ_SECONDS) corpus $(FUZZ_LONG_INPUTS)
fuzz_key_script := $(SCRIPT_FUZZ_SECONDS) scripts $(FUZZ_LONG_INPUTS)
fuzz_picture := $(PICTURE_FUZZ_SECONDS) pictures -max_len=8192
fuzz_terminal_keys := $(TERMINAL_FUZZ_SECONDS) terminal -max_len=4096
fuzz_terminal_render := $(RENDER_FUZZ_SECONDS) terminal_render -max_len=2048
fuzz_sdl_keys := $(SDL_KEYS_FUZZ_SECONDS) sdl_keys -max_len=4096
fuzz_web_keys := $(WEB_KEYS_FUZZ_SECONDS) web_keys -max_len=2048
fuzz_frame_layout := $(LAYOUT_FUZZ_SECONDS) frame_layout -max_len=1024
fuzz_options := $(OPTIONS_FUZZ_SECONDS) options -max_len=1024 -dict=tests/fuzz/options.dict
fuzz_kept_recovery := $(KEPT_FUZZ_SECONDS) kept_recovery -max_len=4096
# $(call run_fuzzer,NAME): NAME_fuzzer for its seconds, from its corpus and
# its seeds, where FUZZERS names it.
run_fuzzer = $(if $(filter $(1),$(FUZZERS)),mkdir -p $(FUZZ_BUILD)/$(word 2,$(fuzz_$(1))) && \
	$(FUZZ_BUILD)/tests/fuzz/$(1)_fuzzer -max_total_time=$(word 1,$(fuzz_$(1))) \
	$(wordlist 3,99,$(fuzz_$(1))) $(FUZZ_BUILD)/$(word 2,$(fuzz_$(1))) \
	tests/fuzz/$(word 2,$(fuzz_$(1))))

# clang's libFuzzer, under AddressSanitizer and UBSan: random key presses
# through the editor for FUZZ_SECONDS, random key scripts for
# SCRIPT_FUZZ_SECONDS and picture files for PICTURE_FUZZ_SECONDS, random keys
# among a terminal's answers for TERMINAL_FUZZ_SECONDS, random screens through
# the terminal renderers for RENDER_FUZZ_SECONDS, the window's and the page's
# key events (SDL_KEYS_, WEB_KEYS_FUZZ_SECONDS), clicks in windows of any size
# (LAYOUT_FUZZ_SECONDS), command lines (OPTIONS_FUZZ_SECONDS) and folders of
# kept drawings (KEPT_FUZZ_SECONDS).
fuzz:
	@scripts/install-deps fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	$(call run_fuzzer,editor)
	$(call run_fuzzer,key_script)
	$(call run_fuzzer,picture)
	$(call run_fuzzer,terminal_keys)
	$(call run_fuzzer,terminal_render)
	$(call run_fuzzer,sdl_keys)
	$(call run_fuzzer,web_keys)
	$(call run_fuzzer,frame_layout)
	$(call run_fuzzer,options)
	$(call run_fuzzer,kept_recovery)

# The fuzzers built with clang's source-based coverage replay the seeds and
# $(FUZZ_BUILD)'s corpora, and the lines they reach are counted for the
# editor, the saves, the terminal's key decoder and the key script reader.
fuzz-coverage:
	@scripts/install-deps fuzz
	cmake --preset fuzz-coverage
	cmake --build --preset fuzz-coverage -j $(JOBS)
	tests/fuzz/coverage.sh $(COVERAGE_BUILD) $(FUZZ_BUILD) \
		$(foreach f,$(FUZZERS),$(f):$(word 2,$(fuzz_$(f))))

# Plays random sessions through the editor on every core, uninstrumented
# (the bench preset), with the editor fuzzer's rules and the model of the
# table checked, until SOAK_KEYS keys or SOAK_SECONDS seconds; a broken rule
# ends it with the command that plays its session again.
soak:
	@scripts/install-deps bench
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS) --target soak
	$(BENCH_BUILD)/bench/soak --keys $(SOAK_KEYS) --seconds $(SOAK_SECONDS) --threads $(JOBS)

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
	bench/kept_start.sh $(BENCH_BUILD)/linesketch
	bench/window.sh $(BENCH_BUILD)/linesketch 200 --scale 4
	bench/window.sh $(BENCH_BUILD)/linesketch 200 --scale 4 --renderer gl
	bench/window_latency.py $(BENCH_BUILD)/linesketch 200 --scale 4
	bench/idle_cpu.sh $(BENCH_BUILD)/linesketch
	bench/idle_terminal.sh $(BENCH_BUILD)/linesketch
	bench/terminal_latency.py $(BENCH_BUILD)/linesketch $(BENCH_BUILD)/bench/raw_keys 200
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
# libpng, zlib and the C++ runtime linked in), the README, its pictures and
# the licence.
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
	rm -rf $(BUILD) $(TEST_BUILD) $(FUZZ_BUILD) $(COVERAGE_BUILD) $(BENCH_BUILD) $(WEB_BUILD) \
		$(WEB_SITE) $(WINDOWS_BUILD)
