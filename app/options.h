#pragma once

#include <optional>
#include <string>
#include <vector>

namespace linesketch {

struct Options {
    bool help = false;
    bool version = false;
    bool headless = false;
    std::string keys;        // key script for --headless; "-" is standard input
    std::string screenshot;  // PNG written when the program ends
    int scale = 0;           // the window's starting multiple; 0 fits the desktop
    bool square_pixels = false;
    bool fullscreen = false;
};

// Reads the command line; an error says what is wrong with it.
struct ParsedOptions {
    Options options;
    std::optional<std::string> error;
};

ParsedOptions parse_options(const std::vector<std::string>& arguments);

std::string usage_text();

}  // namespace linesketch
