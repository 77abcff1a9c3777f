#include "app/options.h"

#include <string>

namespace linesketch {
namespace {

// 0 for anything but a whole number from 1 to 16.
int parse_scale(const std::string& text) {
    if (text.empty() || text.size() > 2 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    const int scale = std::stoi(text);
    return scale >= 1 && scale <= 16 ? scale : 0;
}

}  // namespace

std::string usage_text() {
    return "usage: linesketch [--scale N] [--square-pixels] [--fullscreen] [--screenshot OUT.png]\n"
           "       linesketch --headless --keys FILE|- [--screenshot OUT.png]\n"
           "\n"
           "Draw line art on a 320 x 200 dot grid and save it as BASIC LINE statements.\n"
           "\n"
           "  --scale N           start the window at N times the screen's size\n"
           "  --square-pixels     show square pixels instead of the monitor's 4:3 shape\n"
           "  --fullscreen        start in full screen (Alt+Enter switches)\n"
           "  --headless          run with no display, playing a key script\n"
           "  --keys FILE         the key script; - reads it from standard input\n"
           "  --screenshot FILE   write the screen as a PNG when the program ends\n"
           "  --help              show this text\n"
           "  --version           show the version\n";
}

ParsedOptions parse_options(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    Options& options = parsed.options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto value = [&](std::string& target) {
            if (i + 1 >= arguments.size()) {
                parsed.error = argument + " needs a value";
                return;
            }
            target = arguments[++i];
        };
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--headless") {
            options.headless = true;
        } else if (argument == "--keys") {
            value(options.keys);
        } else if (argument == "--screenshot") {
            value(options.screenshot);
        } else if (argument == "--scale") {
            std::string text;
            value(text);
            if (!parsed.error) {
                options.scale = parse_scale(text);
                if (options.scale == 0) {
                    parsed.error = "--scale needs a whole number from 1 to 16";
                }
            }
        } else if (argument == "--square-pixels") {
            options.square_pixels = true;
        } else if (argument == "--fullscreen") {
            options.fullscreen = true;
        } else {
            parsed.error = "unknown option " + argument;
        }
        if (parsed.error) {
            return parsed;
        }
    }
    if (options.help || options.version) {
        return parsed;
    }
    if (options.headless && options.keys.empty()) {
        parsed.error = "--headless needs --keys FILE";
    } else if (!options.headless && !options.keys.empty()) {
        parsed.error = "--keys goes with --headless";
    }
    return parsed;
}

}  // namespace linesketch
