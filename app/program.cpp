#include "app/program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/options.h"
#include "editor/run_editor.h"
#include "os/disk_file_system.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/key_script.h"
#include "png/screenshot.h"
#include "os/signals.h"
#include "hosts/window/window_host.h"

#ifndef LINESKETCH_VERSION
#define LINESKETCH_VERSION "0"
#endif

namespace linesketch {
namespace {

constexpr int status_failure = 1;
constexpr int status_usage = 2;

bool interactive() {
    return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1;
}

// Copies a script that cannot be read twice (standard input, a pipe) into an
// unlinked temporary file, so that it is never held in memory.
bool copy_to_temporary(std::istream& source, std::fstream& script) {
    std::string path = std::filesystem::temp_directory_path() / "linesketch-keys-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    script.open(path, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
    ::unlink(path.c_str());
    if (!script.is_open()) {
        return false;
    }
    // An empty input is an empty script, not a failure to read one.
    if (source.peek() != std::char_traits<char>::eof()) {
        script << source.rdbuf();
    }
    script.flush();
    script.clear();
    script.seekg(0);
    return !source.bad() && static_cast<bool>(script);
}

// A script is checked whole before anything runs and then played from the
// start, so it must be a file that can be read twice.
bool open_script(const std::string& name, std::fstream& script) {
    if (name == "-") {
        return copy_to_temporary(std::cin, script);
    }
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) {
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        std::ifstream source(name, std::ios::binary);
        return source.is_open() && copy_to_temporary(source, script);
    }
    script.open(name, std::ios::in | std::ios::binary);
    return script.is_open();
}

int end_with_screenshot(const Platform& platform, const Options& options, int status) {
    if (options.screenshot.empty()) {
        return status;
    }
    const FileResult written = write_screenshot(platform.screen(), options.screenshot);
    if (!written.ok) {
        std::cerr << "linesketch: cannot write the screenshot: " << written.reason << '\n';
        return status_failure;
    }
    return status;
}

// Runs the editor on a host until the program ends; returns the exit status.
int run_on(Host& host, const Options& options) {
    DiskFileSystem files;
    Platform platform(host, files, std::cerr, interactive());
    int status = 0;
    try {
        run_editor(platform);
    } catch (const ProgramExit& exit) {
        status = exit.status;
    }
    return end_with_screenshot(platform, options, status);
}

int run_window(const Options& options) {
    std::string error;
    const std::unique_ptr<Host> window =
        open_window({options.scale, options.square_pixels, options.fullscreen}, error);
    if (!window) {
        std::cerr << "linesketch: no display is available (" << error
                  << "); run it with --headless --keys FILE to play a key script instead\n";
        return status_failure;
    }
    return run_on(*window, options);
}

int run_headless(const Options& options) {
    const std::string source = options.keys == "-" ? "standard input" : options.keys;
    std::fstream script;
    if (!open_script(options.keys, script)) {
        std::cerr << "linesketch: cannot read the key script " << source << ": "
                  << std::strerror(errno) << '\n';
        return status_usage;
    }
    if (const auto error = check_key_script(script)) {
        std::cerr << "linesketch: " << error->message(source) << '\n';
        return status_usage;
    }
    script.clear();
    script.seekg(0);
    KeyScriptReader reader(script);
    HeadlessHost host([&reader] { return reader.next(); });
    return run_on(host, options);
}

}  // namespace

int run_program(const std::vector<std::string>& arguments) {
    const ParsedOptions parsed = parse_options(arguments);
    if (parsed.error) {
        std::cerr << "linesketch: " << *parsed.error << "\n\n" << usage_text();
        return status_usage;
    }
    const Options& options = parsed.options;
    if (options.help) {
        std::cout << usage_text();
        return 0;
    }
    if (options.version) {
        std::cout << "linesketch " << LINESKETCH_VERSION << '\n';
        return 0;
    }
    // From here on a signal ends the program through its own ending.
    catch_signals();
    if (options.headless) {
        return run_headless(options);
    }
    return run_window(options);
}

}  // namespace linesketch
