#include "app/program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/script_file.h"
#include "app/session.h"
#include "help/key_help.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/key_script.h"
#ifdef LINESKETCH_TERMINAL
#include "hosts/terminal/terminal_host.h"
#endif
#ifdef LINESKETCH_WINDOW
#include "hosts/window/window_host.h"
#endif
#include "os/disk_file_system.h"
#include "os/kept_drawings.h"
#include "os/open_file.h"
#include "os/replace_file.h"
#include "os/signals.h"
#include "platform/printable_name.h"
#include "png/screenshot.h"
#include "save/picture_reader.h"

#ifndef LINESKETCH_VERSION
#define LINESKETCH_VERSION "0"
#endif

namespace linesketch {
namespace {

constexpr int status_failure = 1;
constexpr int status_usage = 2;

// The hosts this build has, as --version names them: the window only where
// SDL2 was found, the terminal everywhere but on Windows.
#if defined(LINESKETCH_WINDOW) && defined(LINESKETCH_TERMINAL)
constexpr const char* built_hosts = "window, terminal, headless";
#elif defined(LINESKETCH_WINDOW)
constexpr const char* built_hosts = "window, headless";
#elif defined(LINESKETCH_TERMINAL)
constexpr const char* built_hosts = "terminal, headless";
#else
constexpr const char* built_hosts = "headless";
#endif
#ifdef LINESKETCH_WINDOW
constexpr bool window_built = true;
#else
constexpr bool window_built = false;
#endif

#ifndef LINESKETCH_TERMINAL
// Built without the terminal host (Windows): no terminal can be drawn in,
// and a choice of it says so.
bool terminal_available() {
    return false;
}

std::string terminal_problem() {
    return "the terminal is not built into this linesketch";
}
#endif

int end_with_screenshot(const Platform& platform, const Options& options, int status) {
    if (options.screenshot.empty()) {
        return status;
    }
    const FileResult written = write_screenshot(platform.screen(), options.screenshot);
    if (!written.ok) {
        std::cerr << "linesketch: cannot write the screenshot: " << printable_name(written.reason)
                  << '\n';
        return status_failure;
    }
    return status;
}

// What a session starts from: the command line, the picture it opens and
// where its unsaved drawing is kept, if anywhere, with how many drawings
// earlier sessions kept there for the title to say (none with a picture).
struct Start {
    Options options;
    std::vector<PictureSegment> opened;
    std::string title = "linesketch";
    KeptDrawings* kept = nullptr;
    std::size_t kept_before = 0;
};

// The hosts' help lists the drawings that earlier sessions kept, as the
// keeper has them now, so that F3 has something to say it opens.
void show_kept_in_help(const KeptDrawings& kept) {
    std::vector<KeptHelpEntry> newest;
    for (const KeptDrawing& drawing : kept.earlier()) {
        if (newest.size() == kept_help_shown) {
            break;
        }
        newest.push_back({drawing.when, drawing.segments});
    }
    set_kept_help(kept.earlier_count(), std::move(newest));
}

// What a file that is not a regular one is, for the line that refuses it.
const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
#ifdef S_ISSOCK
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
#endif
    return "not a regular file";
}

// Reads up to limit + 1 bytes, so that a larger file is told apart; 0 or the
// error.
int read_bounded(int fd, std::size_t limit, std::string& bytes) {
    bytes.assign(limit + 1, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t read = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            return errno;
        }
        if (read == 0) {
            break;
        }
        got += static_cast<std::size_t>(read);
    }
    bytes.resize(got);
    return 0;
}

// Reads the picture file named on the command line; the exit status when it
// cannot be opened. Nothing is written to it or beside it. Only a regular
// file is a picture: a FIFO or a device could keep the program waiting for
// ever before it has drawn anything, so the name is opened without waiting
// and what it is looked at before a byte is read.
std::optional<int> load_picture_file(Start& start) {
    const std::string& name = start.options.picture;
    const std::string shown = printable_name(name);
    auto cannot_open = [&shown](int error) {
        std::cerr << "linesketch: cannot open " << shown << ": " << std::strerror(error) << '\n';
        return status_failure;
    };
    // A typo must not look like an empty picture.
    const int fd = open_for_reading(name);
    if (fd < 0) {
        return cannot_open(errno);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return cannot_open(error);
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        return cannot_open(EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        std::cerr << "linesketch: cannot open " << shown << ": " << kind_of(info.st_mode)
                  << ", not a picture file\n";
        return status_usage;
    }
    std::string bytes;
    const int error = read_bounded(fd, picture_file_limit, bytes);
    ::close(fd);
    if (error != 0) {
        std::cerr << "linesketch: cannot read " << shown << ": " << std::strerror(error) << '\n';
        return status_failure;
    }
    OpenedPicture opened = read_named_picture(name, bytes);
    if (opened.error) {
        std::cerr << "linesketch: " << *opened.error << '\n';
        return status_usage;
    }
    if (opened.note) {
        std::cerr << "linesketch: " << *opened.note << '\n';
    }
    start.opened = std::move(opened.segments);
    start.title = "linesketch: " + shown;
    return std::nullopt;
}

// Runs the editor on a host until the program ends; returns the exit status.
// rename, where the host has a title to name the picture in, hears the
// title for a kept drawing that the session took over.
int run_on(Host& host, const Start& start, std::ostream& errors = std::cerr,
           const std::function<void(const std::string&)>& rename = {}) {
    DiskFileSystem files;
    Platform platform(host, files, errors, start.kept);
    const EndingStep screenshot(
        [&](int status) { return end_with_screenshot(platform, start.options, status); });
    // A journal that cannot be written is told of as a failed save is.
    if (start.kept != nullptr) {
        start.kept->report_to(
            [&platform](const std::string& line) { platform.report_error(line); });
        // A drawing taken over is named as the picture opened from the
        // command line is, and leaves the help's list.
        start.kept->taken_to([&start, &rename](const std::string& path) {
            show_kept_in_help(*start.kept);
            if (rename) {
                rename("linesketch: " + path);
            }
        });
    }
    const int status = run_session(platform, host, start.opened, errors);
    if (start.kept != nullptr) {
        start.kept->report_to(nullptr);
        start.kept->taken_to(nullptr);
    }
    return end_with_screenshot(platform, start.options, status);
}

int run_terminal(const Start& start) {
#ifndef LINESKETCH_TERMINAL
    static_cast<void>(start);
    std::cerr << "linesketch: --terminal: " << terminal_problem()
              << "; use --window or --headless\n";
    return status_failure;
#else
    std::string error;
    const std::unique_ptr<Host> terminal = open_terminal(start.title, error);
    if (!terminal) {
        std::cerr << "linesketch: cannot draw in the terminal: " << error << '\n';
        return status_failure;
    }
    // Standard error is this terminal too, where it would write over the
    // picture: what the session reports waits until the terminal is back.
    std::ostringstream errors;
    const int status = run_on(*terminal, start, errors);
    std::cerr << errors.str();
    return status;
#endif
}

#ifdef LINESKETCH_WINDOW
// The window where a display is reachable, else this terminal, unless an
// option asked for the window.
int run_window(const Start& start) {
    const Options& options = start.options;
    std::string error;
    const std::unique_ptr<WindowHost> window = open_window(
        {options.scale, options.square_pixels, options.fullscreen, start.title, options.renderer,
         terminal_available(), options.plain_cursor, start.kept_before},
        error);
    if (window) {
        return run_on(*window, start, std::cerr,
                      [&window](const std::string& title) { window->rename(title); });
    }
    if (options.host_chosen) {
        std::cerr << "linesketch: no window can open: " << error << '\n';
        return status_failure;
    }
    // An option only the window takes asks for the window as --window does:
    // the terminal in its place would quietly drop it.
    if (!options.window_option.empty()) {
        std::cerr << "linesketch: " << options.window_option
                  << " needs the window, and no window can open: " << error << '\n';
        return status_failure;
    }
    if (terminal_available()) {
        return run_terminal(start);
    }
    std::cerr << "linesketch: no display and no terminal (" << error << "; " << terminal_problem()
              << "); run it in a terminal, or with --headless --keys FILE to play a key script\n";
    return status_failure;
}
#else
// Built without SDL2: this terminal takes the window's place, and an option
// for the window says that there is none rather than being ignored.
int run_window(const Start& start) {
    if (const std::string& option = start.options.window_option; !option.empty()) {
        std::cerr << "linesketch: " << option
                  << ": the window is not built into this linesketch (it was built without SDL2); "
                     "use --terminal or --headless\n";
        return status_failure;
    }
    if (terminal_available()) {
        return run_terminal(start);
    }
    std::cerr << "linesketch: no display and no terminal (the window is not built into this "
                 "linesketch; "
              << terminal_problem()
              << "); run it in a terminal, or with --headless --keys FILE to play a key script\n";
    return status_failure;
}
#endif

int run_headless(const Start& start) {
    const Options& options = start.options;
    // The name as messages show it, escaped once for all of them.
    const std::string source =
        options.keys == "-" ? "standard input" : printable_name(options.keys);
    std::fstream script;
    // Opening a picture without keys plays none: the picture, then the end.
    if (!options.keys.empty()) {
        if (const auto failure = open_script(options.keys, source, script)) {
            std::cerr << "linesketch: " << failure->message << '\n';
            return failure->status;
        }
        if (const auto error = check_key_script(script)) {
            std::cerr << "linesketch: " << error->message(source) << '\n';
            return status_usage;
        }
        script.clear();
        script.seekg(0);
    }
    std::istringstream no_keys;
    KeyScriptReader reader(options.keys.empty() ? static_cast<std::istream&>(no_keys) : script);
    // At a terminal the break sequence asks for a key, which the script's
    // next step answers, just as a user would see it.
    HeadlessHost host(reader, terminal_available());
    const int status = run_on(host, start);
    // A file changed since its check ends the session where it goes wrong.
    if (const auto& error = reader.error()) {
        std::cerr << "linesketch: " << error->message(source) << '\n';
        return status_usage;
    }
    return status;
}

// Where this session's unsaved drawing is kept: nowhere when the options say
// so, and nowhere, with one line that says why, when the folder cannot be
// used; the session runs all the same. Drawings that earlier sessions could
// not keep themselves (killed, crashed) are named here.
std::unique_ptr<KeptDrawings> start_keeping(const Options& options) {
    if (!options.keep_unsaved.value_or(options.host != HostKind::headless)) {
        return nullptr;
    }
    const std::string folder = kept_drawings_folder();
    if (folder.empty()) {
        std::cerr << "linesketch: unsaved drawings cannot be kept: " << no_kept_drawings_folder()
                  << '\n';
        return nullptr;
    }
    std::vector<std::string> found;
    std::string error;
    std::unique_ptr<KeptDrawings> kept = KeptDrawings::open(folder, found, error);
    for (const std::string& line : found) {
        std::cerr << line << '\n';
    }
    if (!kept) {
        std::cerr << kept_folder_problem(folder, error) << '\n';
    }
    return kept;
}

int run_host(const Start& start) {
    switch (start.options.host) {
        case HostKind::headless:
            return run_headless(start);
        case HostKind::terminal:
            return run_terminal(start);
        case HostKind::window:
            break;
    }
    return run_window(start);
}

}  // namespace

int run_program(const std::vector<std::string>& arguments) {
    const ParsedOptions parsed = parse_options(arguments);
    if (parsed.error) {
        // The whole usage would push the error off a small terminal.
        std::cerr << "linesketch: " << printable_name(*parsed.error)
                  << "\nTry 'linesketch --help' for more information.\n";
        return status_usage;
    }
    const Options& options = parsed.options;
    if (options.help) {
        std::cout << usage_text(window_built);
        return 0;
    }
    if (options.version) {
        std::cout << "linesketch " << LINESKETCH_VERSION << " (" << built_hosts << ")\n";
        return 0;
    }
    if (!options.screenshot.empty()) {
        if (const auto problem = replace_problem(options.screenshot)) {
            std::cerr << "linesketch: cannot write the screenshot "
                      << printable_name(options.screenshot) << ": " << printable_name(*problem)
                      << '\n';
            return status_failure;
        }
    }
    Start start{options, {}};
    if (!options.picture.empty()) {
        if (const auto status = load_picture_file(start)) {
            return *status;
        }
    }
    // From here on a signal ends the program through its own ending, and a
    // write past the file-size limit fails instead of killing it.
    catch_signals();
    std::unique_ptr<KeptDrawings> kept = start_keeping(options);
    start.kept = kept.get();
    if (kept) {
        show_kept_in_help(*kept);
        // With a picture named, the title names it instead.
        start.kept_before = options.picture.empty() ? kept->earlier_count() : 0;
    }
    auto keep = [&kept](int status) {
        if (kept) {
            if (const auto line = kept->end_session()) {
                std::cerr << *line << '\n';
            }
            kept.reset();
        }
        return status;
    };
    // A session that must end where nothing returns here (the window's
    // display gone) ends with these same steps (os/signals.h).
    const EndingStep keeping(keep);
    return keep(run_host(start));
}

}  // namespace linesketch
