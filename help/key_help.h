#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
// host's own (F3, F12, Alt+Enter, suspend).
std::span<const KeyHelpRow> host_key_help(HelpHost host);

// The widest keys column of both tables, for lining up the actions.
std::size_t help_keys_width(HelpHost host);

// A drawing that an earlier session kept, as the help lists it.
struct KeptHelpEntry {
    std::string when;  // 2026-12-25 03:15:00
    int segments = 0;
};

// How many kept drawings the help lists: the newest, below the keys.
inline constexpr std::size_t kept_help_shown = 2;

// Says what the help of the window and the terminal tells of the drawings
// that earlier sessions kept: how many there are and the newest of them.
// The session says it when it starts, and again when F3 takes one over.
void set_kept_help(std::size_t count, std::vector<KeptHelpEntry> newest);

// The help's lines on them, each at most 38 columns: none where there are
// none; otherwise how many, then the newest few, each with its time and
// segments ("  2026-12-25 03:15:00  12 segments").
std::vector<std::string> kept_help_lines();

}  // namespace linesketch
