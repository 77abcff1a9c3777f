#include "app/options.h"

namespace linesketch {

std::string usage_text() {
    return "usage: linesketch [--screenshot OUT.png]\n"
           "       linesketch --headless --keys FILE|- [--screenshot OUT.png]\n"
           "\n"
           "Draw line art on a 320 x 200 dot grid and save it as BASIC LINE statements.\n"
           "\n"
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
