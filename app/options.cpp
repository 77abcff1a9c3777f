#include "app/options.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "help/key_help.h"

namespace linesketch {
namespace {

using Error = std::optional<std::string>;

// The hosts as bits, so that an option can name every host it goes with.
constexpr unsigned host_bit(HostKind host) {
    return 1U << static_cast<unsigned>(host);
}
constexpr unsigned window_only = host_bit(HostKind::window);
constexpr unsigned headless_only = host_bit(HostKind::headless);
constexpr unsigned terminal_only = host_bit(HostKind::terminal);
constexpr unsigned every_host = window_only | headless_only | terminal_only;

// Every host, in the order the usage shows them.
constexpr std::array hosts = {HostKind::window, HostKind::terminal, HostKind::headless};

// Stores an option's value in the options; the error says what is wrong with it.
using StoreValue = Error (*)(Options&, const std::string& value);

struct OptionRule {
    const char* name = nullptr;     // as typed after "--"
    char short_name = 0;            // as typed after "-", or 0
    std::string_view value_name{};  // empty for an option that takes no value
    std::string_view help{};
    unsigned hosts = every_host;      // the hosts it goes with
    std::optional<HostKind> picks{};  // for a host option: the host it picks
    std::string_view needs{};         // an option it cannot do without
    bool shows_and_ends = false;      // nothing else is checked or run
    StoreValue take = nullptr;        // null for a host option, which only picks
};

// 0 for anything but a whole number from 1 to 16.
int parse_scale(const std::string& text) {
    if (text.empty() || text.size() > 2 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    const int scale = std::stoi(text);
    return scale >= 1 && scale <= 16 ? scale : 0;
}

// ".png" in any case.
bool ends_with_png(std::string_view name) {
    constexpr std::string_view suffix = ".png";
    if (name.size() < suffix.size()) {
        return false;
    }
    const std::string_view end = name.substr(name.size() - suffix.size());
    return std::equal(end.begin(), end.end(), suffix.begin(), [](char typed, char wanted) {
        return std::tolower(static_cast<unsigned char>(typed)) == wanted;
    });
}

// In the order --help lists them.
constexpr std::array<OptionRule, 13> rules = {{
    {.name = "window",
     .help = "open the window, and fail where none can open",
     .hosts = window_only,
     .picks = HostKind::window},
    {.name = "terminal",
     .help = "draw in this terminal, even where a window could open",
     .hosts = terminal_only,
     .picks = HostKind::terminal},
    {.name = "scale",
     .value_name = "N",
     .help = "start the window at N times the screen's size",
     .hosts = window_only,
     .take = [](Options& options, const std::string& value) -> Error {
         options.scale = parse_scale(value);
         return options.scale == 0 ? Error("--scale needs a whole number from 1 to 16") : Error();
     }},
    {.name = "square-pixels",
     .help = "show square pixels instead of the monitor's 4:3 shape",
     .hosts = window_only,
     .take = [](Options& options, const std::string&) -> Error {
         options.square_pixels = true;
         return {};
     }},
    {.name = "fullscreen",
     .help = "start in full screen (Alt+Enter switches)",
     .hosts = window_only,
     .take = [](Options& options, const std::string&) -> Error {
         options.fullscreen = true;
         return {};
     }},
    {.name = "renderer",
     .value_name = "auto|gl|software",
     .help = "how the window draws; auto: software where there is no graphics device",
     .hosts = window_only,
     .take = [](Options& options, const std::string& value) -> Error {
         if (value == "auto") {
             options.renderer = WindowRenderer::automatic;
         } else if (value == "gl") {
             options.renderer = WindowRenderer::gl;
         } else if (value == "software") {
             options.renderer = WindowRenderer::software;
         } else {
             return Error("--renderer needs auto, gl or software");
         }
         return {};
     }},
    {.name = "plain-cursor",
     .help = "show the cursor as its one pixel, without the window's marker around it",
     .hosts = window_only,
     .take = [](Options& options, const std::string&) -> Error {
         options.plain_cursor = true;
         return {};
     }},
    {.name = "headless",
     .help = "run with no display, playing a key script",
     .hosts = headless_only,
     .picks = HostKind::headless,
     .needs = "keys"},
    {.name = "keys",
     .value_name = "FILE|-",
     .help = "the key script; - reads it from standard input",
     .hosts = headless_only,
     .take = [](Options& options, const std::string& value) -> Error {
         options.keys = value;
         return value.empty() ? Error("--keys needs a file name") : Error();
     }},
    {.name = "screenshot",
     .value_name = "OUT.png",
     .help = "write the screen as a PNG when the program ends",
     .take = [](Options& options, const std::string& value) -> Error {
         options.screenshot = value;
         if (value.empty()) {
             return Error("--screenshot needs a file name");
         }
         // Only PNG is written; a name that says otherwise would mislead
         // whatever opens the file by its name.
         const bool png = ends_with_png(value);
         return png ? Error() : Error("--screenshot needs a name that ends in .png");
     }},
    {.name = "keep-unsaved",
     .value_name = "yes|no",
     .help = "keep a drawing no save wrote when the program ends (no with --headless)",
     .take = [](Options& options, const std::string& value) -> Error {
         if (value == "yes") {
             options.keep_unsaved = true;
         } else if (value == "no") {
             options.keep_unsaved = false;
         } else {
             return Error("--keep-unsaved needs yes or no");
         }
         return {};
     }},
    {.name = "help",
     .short_name = 'h',
     .help = "show the options and the keys",
     .shows_and_ends = true,
     .take = [](Options& options, const std::string&) -> Error {
         options.help = true;
         return {};
     }},
    {.name = "version",
     .help = "show the version and the hosts this build has",
     .shows_and_ends = true,
     .take = [](Options& options, const std::string&) -> Error {
         options.version = true;
         return {};
     }},
}};

// Takes an argument that is not an option: the one picture file to open.
Error take_operand(Options& options, const std::string& argument) {
    if (!options.picture.empty() || argument.empty()) {
        return "unexpected argument " + argument;
    }
    options.picture = argument;
    return {};
}

// getopt_long gives back a long option as its place in rules from here on,
// clear of every character a short option could be.
constexpr int first_long_code = 256;

std::string dashed(const OptionRule& rule) {
    return std::string("--") + rule.name;
}

std::string with_value(const OptionRule& rule) {
    return rule.value_name.empty() ? dashed(rule)
                                   : dashed(rule) + " " + std::string(rule.value_name);
}

const OptionRule* rule_named(std::string_view name) {
    const auto* found = std::find_if(rules.begin(), rules.end(),
                                     [name](const OptionRule& rule) { return rule.name == name; });
    return found == rules.end() ? nullptr : found;
}

// The rule for what getopt_long returned: a long option's code or a short name.
const OptionRule* rule_for(int code) {
    if (code >= first_long_code && code < first_long_code + static_cast<int>(rules.size())) {
        return &rules[static_cast<std::size_t>(code - first_long_code)];
    }
    const auto* found = std::find_if(rules.begin(), rules.end(), [code](const OptionRule& rule) {
        return rule.short_name != 0 && rule.short_name == code;
    });
    return found == rules.end() ? nullptr : found;
}

const OptionRule* host_option(HostKind host) {
    const auto* found = std::find_if(rules.begin(), rules.end(),
                                     [host](const OptionRule& rule) { return rule.picks == host; });
    return found == rules.end() ? nullptr : found;
}

// The host options that pick one of these hosts, as "--a or --b".
std::string host_options_for(unsigned host_bits) {
    std::string names;
    for (const OptionRule& rule : rules) {
        if (rule.picks && (host_bits & host_bit(*rule.picks)) != 0) {
            names += (names.empty() ? "" : " or ") + dashed(rule);
        }
    }
    return names;
}

// Why getopt_long refused an argument: it reported `code` for `argument`,
// and `option` names the option it found, if any.
std::string refusal(int code, int option, const std::string& argument) {
    if (code == ':') {
        const OptionRule* rule = rule_for(option);
        return (rule != nullptr ? dashed(*rule) : argument) + " needs a value";
    }
    if (option >= first_long_code) {
        return dashed(*rule_for(option)) + " takes no value";
    }
    if (option != 0) {
        return std::string("unknown option -") + static_cast<char>(option);
    }
    // A long name cut short too far is refused as unknown too; say what it
    // could have been.
    const std::string typed = argument.substr(0, argument.find('='));
    std::string matches;
    int count = 0;
    for (const OptionRule& rule : rules) {
        if (typed.size() > 2 && dashed(rule).starts_with(typed)) {
            matches += (matches.empty() ? "" : ", ") + dashed(rule);
            ++count;
        }
    }
    return count > 1 ? typed + " is ambiguous: " + matches : "unknown option " + typed;
}

// How an option reads in a synopsis line for `host`, or nothing when it has
// no place there.
std::string synopsis_part(const OptionRule& rule, HostKind host) {
    const OptionRule* picker = host_option(host);
    if (rule.shows_and_ends || (rule.hosts & host_bit(host)) == 0) {
        return {};
    }
    if (&rule == picker) {
        // The default host needs no option to pick it.
        return host == Options{}.host ? "[" + dashed(rule) + "]" : dashed(rule);
    }
    if (rule.picks) {
        return {};
    }
    if (picker != nullptr && rule.name == picker->needs) {
        return with_value(rule);
    }
    return "[" + with_value(rule) + "]";
}

// The host option first, then what it needs, then the rest.
std::string synopsis(HostKind host) {
    std::string line = "linesketch";
    const OptionRule* picker = host_option(host);
    if (picker != nullptr) {
        line += " " + synopsis_part(*picker, host);
        if (const OptionRule* needed = rule_named(picker->needs)) {
            line += " " + synopsis_part(*needed, host);
        }
    }
    for (const OptionRule& rule : rules) {
        if (&rule != picker && (picker == nullptr || rule.name != picker->needs)) {
            const std::string part = synopsis_part(rule, host);
            line += part.empty() ? "" : " " + part;
        }
    }
    return line + " [PICTURE.BAS]";
}

std::string list_name(const OptionRule& rule) {
    if (rule.short_name == 0) {
        return with_value(rule);
    }
    return std::string("-") + rule.short_name + ", " + with_value(rule);
}

// The keys' help as the hosts show it on F1, one row a line.
std::string help_rows(std::span<const KeyHelpRow> rows, std::size_t width) {
    std::string text;
    for (const KeyHelpRow& row : rows) {
        text += "  " + std::string(row.keys) + std::string(width + 2 - row.keys.size(), ' ') +
                std::string(row.action) + "\n";
    }
    return text;
}

}  // namespace

std::vector<OptionName> option_names() {
    std::vector<OptionName> names;
    for (const OptionRule& rule : rules) {
        names.push_back({rule.name, rule.short_name, rule.hosts == window_only});
    }
    return names;
}

std::string usage_text(bool with_window) {
    const std::size_t key_width =
        std::max(help_keys_width(HelpHost::window), help_keys_width(HelpHost::terminal));
    std::string text;
    for (const HostKind host : hosts) {
        if (host == HostKind::window && !with_window) {
            continue;
        }
        text += (text.empty() ? "usage: " : "       ") + synopsis(host) + "\n";
    }
    std::string shows;
    for (const OptionRule& rule : rules) {
        if (rule.shows_and_ends) {
            shows += (shows.empty() ? "" : " | ") + dashed(rule);
        }
    }
    text += "       linesketch " + shows + "\n";
    text += "\nDraw line art on a 320 x 200 dot grid and save it as BASIC LINE statements.\n\n";
    auto listed = [with_window](const OptionRule& rule) {
        return with_window || rule.hosts != window_only;
    };
    std::size_t width = 0;
    for (const OptionRule& rule : rules) {
        if (listed(rule)) {
            width = std::max(width, list_name(rule).size());
        }
    }
    for (const OptionRule& rule : rules) {
        if (!listed(rule)) {
            continue;
        }
        const std::string name = list_name(rule);
        text +=
            "  " + name + std::string(width + 2 - name.size(), ' ') + std::string(rule.help) + "\n";
    }
    text +=
        "\nPICTURE.BAS is a picture file to open and go on drawing; with --headless and\n"
        "no --keys it is shown and the program ends, so that --screenshot renders it.\n"
        "A value may also follow its option after \"=\": ";
    text += with_window ? "--scale=3, --keys=FILE.\n" : "--keys=FILE, --screenshot=OUT.png.\n";
    text += "\nKeys:\n" + help_rows(editor_key_help(), key_width);
    if (with_window) {
        text += "In the window also:\n" + help_rows(host_key_help(HelpHost::window), key_width);
    }
    text += "In the terminal also:\n" + help_rows(host_key_help(HelpHost::terminal), key_width);
    text +=
        "\nS saves NAME.BAS in the current folder, or in a folder typed before the name.\n"
        "Exit status: 0 when the program ends, 1 when something asked for cannot be\n"
        "done, 2 for a bad command line, key script or picture file.\n";
    text +=
        "\nSegments that no save has written when the program ends, however it ends, are\n"
        "kept in $XDG_STATE_HOME/linesketch (~/.local/state/linesketch) as\n"
        "unsaved-YYYYMMDD-HHMMSS.BAS, and a line on standard error names the file:\n"
        "open it with linesketch FILE.\n";
    return text;
}

ParsedOptions parse_options(const std::vector<std::string>& arguments) {
    ParsedOptions parsed;
    Options& options = parsed.options;

    // getopt_long reads a C argument vector with the program's name first.
    std::vector<std::string> words = {"linesketch"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    // "-" hands over other arguments in their place, so that none is lost or
    // moved; ":" tells a missing value from an unknown option.
    std::string short_names = "-:";
    std::vector<option> long_options;
    long_options.reserve(rules.size() + 1);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const OptionRule& rule = rules[i];
        const int has_arg = rule.value_name.empty() ? no_argument : required_argument;
        long_options.push_back(
            {rule.name, has_arg, nullptr, first_long_code + static_cast<int>(i)});
        if (rule.short_name != 0) {
            short_names += rule.short_name;
            short_names += has_arg == required_argument ? ":" : "";
        }
    }
    long_options.push_back({nullptr, 0, nullptr, 0});

    std::vector<const OptionRule*> given;
    auto take = [&](const OptionRule& rule, const char* value) -> Error {
        if (std::find(given.begin(), given.end(), &rule) != given.end()) {
            return dashed(rule) + " given twice";
        }
        given.push_back(&rule);
        return rule.take != nullptr ? rule.take(options, value != nullptr ? value : "") : Error();
    };

    optind = 0;  // starts afresh, whatever an earlier call left behind
    opterr = 0;  // the messages are worded here
    for (;;) {
        const int code =
            getopt_long(argc, argv.data(), short_names.c_str(), long_options.data(), nullptr);
        if (code == -1) {
            break;
        }
        Error error;
        if (code == 1) {
            error = take_operand(options, optarg);
        } else if (code == '?' || code == ':') {
            error = refusal(code, optopt, words[static_cast<std::size_t>(optind - 1)]);
        } else {
            error = take(*rule_for(code), optarg);
        }
        if (error) {
            parsed.error = std::move(error);
            return parsed;
        }
    }
    // Whatever follows "--".
    for (std::size_t i = static_cast<std::size_t>(optind); i < words.size(); ++i) {
        if (Error error = take_operand(options, words[i])) {
            parsed.error = std::move(error);
            return parsed;
        }
    }

    if (std::any_of(given.begin(), given.end(),
                    [](const OptionRule* rule) { return rule->shows_and_ends; })) {
        // The rest of the options need not fit together then, but a stray
        // word is a mistake like any other.
        if (!options.picture.empty()) {
            parsed.error = "unexpected argument " + options.picture;
        }
        return parsed;
    }
    // The first host option picks the host; every other option must go with it.
    const auto picker = std::find_if(
        given.begin(), given.end(), [](const OptionRule* rule) { return rule->picks.has_value(); });
    if (picker != given.end()) {
        options.host = *(*picker)->picks;
        options.host_chosen = true;
        // Only one host can run.
        const auto other = std::find_if(picker + 1, given.end(), [](const OptionRule* rule) {
            return rule->picks.has_value();
        });
        if (other != given.end()) {
            parsed.error = dashed(**other) + " does not go with " + dashed(**picker);
            return parsed;
        }
    }
    for (const OptionRule* rule : given) {
        if ((rule->hosts & host_bit(options.host)) == 0) {
            parsed.error = picker != given.end()
                               ? dashed(*rule) + " does not go with " + dashed(**picker)
                               : dashed(*rule) + " needs " + host_options_for(rule->hosts);
            return parsed;
        }
    }
    const auto for_window = std::find_if(given.begin(), given.end(), [](const OptionRule* rule) {
        return rule->hosts == window_only;
    });
    if (for_window != given.end()) {
        options.window_option = dashed(**for_window);
    }
    for (const OptionRule* rule : given) {
        const OptionRule* needed = rule_named(rule->needs);
        // A picture to open needs no keys to be shown: no script is an empty one.
        const bool keys_optional =
            rule->picks == HostKind::headless && needed != nullptr && !options.picture.empty();
        if (needed != nullptr && !keys_optional &&
            std::find(given.begin(), given.end(), needed) == given.end()) {
            parsed.error = dashed(*rule) + " needs " + with_value(*needed);
            return parsed;
        }
    }
    return parsed;
}

}  // namespace linesketch
