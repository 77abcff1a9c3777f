// Reads random command lines (the input's bytes cut at each NUL into
// arguments, as a C program gets them) through the program's option
// parser. It must never crash; every refusal must say why; every command
// line it accepts must be consistent (the host it picks takes every option
// given, a window option means the window, the headless runner has a script
// or a picture) and read the same when written back out in full. Anything
// else aborts.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "fuzz_input.h"

namespace {

using linesketch::HostKind;
using linesketch::Options;
using linesketch::ParsedOptions;
using linesketch::WindowRenderer;
using linesketch::fuzzing::fail;

// Compares field by field, so a difference in a field left out here would pass unseen. The fuzzer
// uses it both for reading one command line twice and for reading the written-out options back.
bool same(const Options& a, const Options& b) {
    return a.help == b.help && a.version == b.version && a.host == b.host &&
           a.host_chosen == b.host_chosen && a.keys == b.keys && a.screenshot == b.screenshot &&
           a.picture == b.picture && a.scale == b.scale && a.square_pixels == b.square_pixels &&
           a.fullscreen == b.fullscreen && a.plain_cursor == b.plain_cursor &&
           a.renderer == b.renderer && a.keep_unsaved == b.keep_unsaved &&
           a.window_option == b.window_option;
}

// The case of the letters does not count, so "a.PNG" passes, and so does ".png" alone. The length
// test comes first because size() - 4 would wrap round for a shorter name.
bool ends_with_png(std::string_view name) {
    if (name.size() < 4) {
        return false;
    }
    std::string end(name.substr(name.size() - 4));
    for (char& c : end) {
        // The arguments may hold bytes above 127, and std::tolower is undefined for a negative
        // char, hence the step through unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return end == ".png";
}

// A value as the command line gave it: a whole argument, or what follows
// "=" in one.
bool given(const std::vector<std::string>& arguments, const std::string& value) {
    return std::any_of(arguments.begin(), arguments.end(), [&](const std::string& argument) {
        // Only the first "=" cuts, so "--keys=a=b" gives "a=b". With "=" as the last character the
        // rest is an empty string.
        const std::size_t equals = argument.find('=');
        return argument == value ||
               (equals != std::string::npos && argument.substr(equals + 1) == value);
    });
}

const char* host_option(HostKind host) {
    switch (host) {
        case HostKind::window:
            return "--window";
        case HostKind::terminal:
            return "--terminal";
        case HostKind::headless:
            return "--headless";
    }
    return "";
}

const char* renderer_name(WindowRenderer renderer) {
    switch (renderer) {
        case WindowRenderer::automatic:
            return "auto";
        case WindowRenderer::gl:
            return "gl";
        case WindowRenderer::software:
            return "software";
    }
    return "";
}

// The options written out in full, each once, the first window option
// first so that it stays the one named.
std::vector<std::string> written_out(const Options& options) {
    std::vector<std::string> words;
    // Help and version stand alone: the other options are dropped here, which is why the caller
    // compares just these two fields in that case.
    if (options.help || options.version) {
        if (options.help) {
            words.emplace_back("--help");
        }
        if (options.version) {
            words.emplace_back("--version");
        }
        return words;
    }
    std::vector<std::string> window;
    // A window that is merely the default is not written, since "--window" would set host_chosen
    // and same() compares that too.
    if (options.host_chosen && options.host == HostKind::window) {
        window.emplace_back("--window");
    }
    // Scale 0 means that none was given. Any other value has passed check_accepted and lies from 1
    // to 16.
    if (options.scale != 0) {
        window.push_back("--scale=" + std::to_string(options.scale));
    }
    if (options.square_pixels) {
        window.emplace_back("--square-pixels");
    }
    if (options.fullscreen) {
        window.emplace_back("--fullscreen");
    }
    if (options.plain_cursor) {
        window.emplace_back("--plain-cursor");
    }
    // "auto" equals the default, so it shows in the options only when --renderer is the window
    // option named. Without the second test that name would be lost on reading back.
    if (options.renderer != WindowRenderer::automatic || options.window_option == "--renderer") {
        window.push_back(std::string("--renderer=") + renderer_name(options.renderer));
    }
    // Brings the named option to the front and keeps the others in order. With window_option
    // "--fullscreen", the words "--scale=2", "--fullscreen" become "--fullscreen", "--scale=2". A
    // word without "=" is compared whole, as find then gives npos.
    std::stable_partition(window.begin(), window.end(), [&](const std::string& word) {
        return word.substr(0, word.find('=')) == options.window_option;
    });
    words = window;
    if (options.host_chosen && options.host != HostKind::window) {
        words.emplace_back(host_option(options.host));
    }
    if (!options.keys.empty()) {
        words.push_back("--keys=" + options.keys);
    }
    if (!options.screenshot.empty()) {
        words.push_back("--screenshot=" + options.screenshot);
    }
    // There are three states: not given, yes and no. "no" has to be written as well, because
    // same() tells it from not given.
    if (options.keep_unsaved) {
        words.push_back(std::string("--keep-unsaved=") + (*options.keep_unsaved ? "yes" : "no"));
    }
    if (!options.picture.empty()) {
        // After "--" a picture name that starts with a dash is still read as a name, so these two
        // words must come last.
        words.emplace_back("--");
        words.push_back(options.picture);
    }
    return words;
}

// Runs before written_out, which counts on the rules held here. The picture is checked ahead of
// the early return, so that its rule holds for help and version too.
void check_accepted(const Options& options, const std::vector<std::string>& arguments) {
    if (!options.picture.empty() && !given(arguments, options.picture)) {
        fail("a picture that is no argument given");
    }
    if (options.help || options.version) {
        if (!options.picture.empty()) {
            fail("--help or --version with a picture accepted");
        }
        return;
    }
    if (!options.host_chosen && options.host != HostKind::window) {
        fail("a host other than the window without a host option");
    }
    if (options.host == HostKind::headless && options.keys.empty() && options.picture.empty()) {
        fail("the headless runner with neither a key script nor a picture");
    }
    if (!options.keys.empty() &&
        (options.host != HostKind::headless || !given(arguments, options.keys))) {
        fail("a key script for a host other than the headless runner, or one never given");
    }
    // 0 passes, as it stands for no scale given.
    if (options.scale < 0 || options.scale > 16) {
        fail("a scale outside 1 to 16");
    }
    // The rule goes one way only: a set value needs a name, but a name may come with all of these
    // at their defaults, as after "--renderer=auto".
    const bool window_options = options.scale != 0 || options.square_pixels || options.fullscreen ||
                                options.plain_cursor ||
                                options.renderer != WindowRenderer::automatic;
    if (window_options && options.window_option.empty()) {
        fail("a window option taken without being named");
    }
    if (!options.window_option.empty()) {
        if (options.host != HostKind::window) {
            fail("a window option for another host");
        }
        const auto names = linesketch::option_names();
        const bool known = std::any_of(names.begin(), names.end(), [&](const auto& name) {
            // The table holds names without their dashes while window_option has them, so "--" is
            // put in front before comparing.
            return name.window_only && "--" + name.name == options.window_option;
        });
        if (!known) {
            fail("the window option named is none of the window's");
        }
    }
    if (!options.screenshot.empty() &&
        (!ends_with_png(options.screenshot) || !given(arguments, options.screenshot))) {
        fail("a screenshot whose name does not end in .png, or one never given");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Starts with one empty argument, and each NUL opens another: "a", NUL, "b" gives two
    // arguments, and a NUL at the end leaves an empty last one.
    std::vector<std::string> arguments(1);
    // The 64th NUL opens a 65th argument and ends the loop, so that one stays empty and the rest
    // of the input is not used.
    for (std::size_t i = 0; i < size && arguments.size() <= 64; ++i) {
        if (data[i] == 0) {
            arguments.emplace_back();
        } else {
            arguments.back() += static_cast<char>(data[i]);
        }
    }
    // An empty input means no arguments at all, not a single empty one.
    if (size == 0) {
        arguments.clear();
    }
    // The second reading shows up anything the parser keeps from one call to the next. The options
    // are compared even when the line is refused.
    const ParsedOptions parsed = linesketch::parse_options(arguments);
    const ParsedOptions again = linesketch::parse_options(arguments);
    if (again.error != parsed.error || !same(again.options, parsed.options)) {
        fail("the same command line read twice reads otherwise");
    }
    if (parsed.error) {
        if (parsed.error->empty()) {
            fail("a refusal without a reason");
        }
        return 0;
    }
    check_accepted(parsed.options, arguments);
    const std::vector<std::string> words = written_out(parsed.options);
    const ParsedOptions written = linesketch::parse_options(words);
    if (written.error) {
        fail("the options written out in full are refused: " + *written.error);
    }
    // With --help or --version nothing else counts.
    const Options& read = written.options;
    const Options& first = parsed.options;
    const bool shows = first.help || first.version;
    // The conditional binds loosest: with help or version shown, only those two fields must agree;
    // otherwise every field that same() compares.
    if (shows ? read.help != first.help || read.version != first.version : !same(read, first)) {
        fail("the options written out in full read otherwise");
    }
    return 0;
}
