#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hosts/window/window_options.h"

namespace linesketch {

// Where the editor runs. The window is the default, and the terminal where no
// window opens; an option picks one.
enum class HostKind { window, headless, terminal };

struct Options {
    bool help = false;
    bool version = false;
    HostKind host = HostKind::window;
    bool host_chosen = false;  // by an option: no other host is tried
    std::string keys{};        // key script for --headless; "-" is standard input
    std::string screenshot{};  // PNG written when the program ends
    std::string picture{};     // a picture file to open; empty for a new picture
    int scale = 0;             // the window's starting multiple; 0 fits the desktop
    bool square_pixels = false;
    bool fullscreen = false;
    WindowRenderer renderer = WindowRenderer::automatic;
    bool plain_cursor = false;  // no marker around the window's cursor
    // Whether unsaved drawings are kept; unset: in every host but the
    // headless runner, whose scripts and tests leave no files.
    std::optional<bool> keep_unsaved{};
    // The first option given that only the window takes ("--scale"), for a
    // build without the window to name.
    std::string window_option{};
};

// Reads the command line; an error says what is wrong with it.
struct ParsedOptions {
    Options options;
    std::optional<std::string> error;
};

// Options follow the GNU conventions: a value comes as the next argument or
// after "=", a long name may be cut short while it stays unambiguous, and
// "--" ends the options. Each option may be given once. Not thread-safe: it
// uses getopt_long's global state.
ParsedOptions parse_options(const std::vector<std::string>& arguments);

// An option as the documents must name it: the table the parser reads, so
// that a test can hold the documents to it.
struct OptionName {
    std::string name;     // as typed after "--"
    char short_name = 0;  // as typed after "-", or 0
    bool window_only = false;
};
std::vector<OptionName> option_names();

// The usage for --help; without the window built in, its host and its
// options are left out.
std::string usage_text(bool with_window = true);

}  // namespace linesketch
