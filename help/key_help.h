#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace linesketch {

// One line of the keys' help: the keys and what they do, short enough that
// both, two spaces apart, fit 38 of the picture's 40 text columns.
struct KeyHelpRow {
    std::string_view keys;
    std::string_view action;
};

// Which keys a host has: the editor's own are the same everywhere; undo,
// redo, the pointer and the host's own keys differ a little.
enum class HelpHost { window, terminal, page };

// The editor's own keys, as every host has them.
std::span<const KeyHelpRow> editor_key_help();

// The host's keys beside the editor's: undo, redo, the pointer, F1 and the
// host's own (F12, Alt+Enter, suspend).
std::span<const KeyHelpRow> host_key_help(HelpHost host);

// The widest keys column of both tables, for lining up the actions.
std::size_t help_keys_width(HelpHost host);

}  // namespace linesketch
