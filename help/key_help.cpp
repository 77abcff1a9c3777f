#include "help/key_help.h"

#include <algorithm>
#include <array>
#include <utility>

namespace linesketch {

namespace {

constexpr std::array editor_rows = {
    KeyHelpRow{"Arrows", "move the cursor 5 pixels"},
    KeyHelpRow{"Space", "mark start, then end"},
    KeyHelpRow{"S", "save: name+Enter, no Esc"},
    KeyHelpRow{"C", "clear the picture"},
    KeyHelpRow{"Esc", "quit, keeps unsaved work"},
    KeyHelpRow{"Ctrl+Break", "stop from anywhere"},
};

constexpr std::array window_rows = {
    KeyHelpRow{"Ctrl+Z Alt+U", "undo"},
    KeyHelpRow{"Ctrl+Y Alt+E", "redo"},
    KeyHelpRow{"Click", "move the cursor there"},
    KeyHelpRow{"Right click", "Space there"},
    KeyHelpRow{"Drag", "draw a segment"},
    KeyHelpRow{"F3", "open newest kept drawing"},
    KeyHelpRow{"F12", "screenshot"},
    KeyHelpRow{"Alt+Enter", "full screen"},
    KeyHelpRow{"F1", "show these keys"},
};

constexpr std::array terminal_rows = {
    KeyHelpRow{"Alt+U", "undo"},
    KeyHelpRow{"Alt+E", "redo"},
    KeyHelpRow{"Click", "move the cursor there"},
    KeyHelpRow{"Right click", "Space there"},
    KeyHelpRow{"Drag", "draw a segment"},
    KeyHelpRow{"F3", "open newest kept drawing"},
    KeyHelpRow{"Ctrl+Z", "suspend; fg resumes"},
    KeyHelpRow{"F1", "show these keys"},
};

constexpr std::array page_rows = {
    KeyHelpRow{"Ctrl+Z Alt+U", "undo"},
    KeyHelpRow{"Ctrl+Y Alt+E", "redo"},
    KeyHelpRow{"Tap, click", "move the cursor there"},
    KeyHelpRow{"Right click", "Space there"},
    KeyHelpRow{"Double tap", "Space there"},
    KeyHelpRow{"Drag", "draw a segment"},
    KeyHelpRow{"Alt+Enter", "full screen"},
    KeyHelpRow{"F1", "show these keys"},
    KeyHelpRow{"F2", "say where the cursor is"},
    KeyHelpRow{"Shift+Tab", "to the page's buttons"},
};

// What the help says of kept drawings; the program's one session sets it.
struct KeptHelp {
    std::size_t count = 0;
    std::vector<KeptHelpEntry> newest;
};

KeptHelp& kept_help() {
    static KeptHelp help;
    return help;
}

}  // namespace

std::span<const KeyHelpRow> editor_key_help() {
    return editor_rows;
}

std::span<const KeyHelpRow> host_key_help(HelpHost host) {
    switch (host) {
        case HelpHost::window:
            return window_rows;
        case HelpHost::terminal:
            return terminal_rows;
        case HelpHost::page:
            return page_rows;
    }
    return {};
}

std::size_t help_keys_width(HelpHost host) {
    std::size_t width = 0;
    for (const auto rows : {editor_key_help(), host_key_help(host)}) {
        for (const KeyHelpRow& row : rows) {
            width = std::max(width, row.keys.size());
        }
    }
    return width;
}

void set_kept_help(std::size_t count, std::vector<KeptHelpEntry> newest) {
    newest.resize(std::min(newest.size(), kept_help_shown));
    kept_help() = {std::max(count, newest.size()), std::move(newest)};
}

std::vector<std::string> kept_help_lines() {
    const KeptHelp& help = kept_help();
    if (help.count == 0) {
        return {};
    }
    std::vector<std::string> lines = {"Unsaved drawings kept: " + std::to_string(help.count)};
    for (const KeptHelpEntry& entry : help.newest) {
        lines.push_back("  " + entry.when + "  " + std::to_string(entry.segments) +
                        (entry.segments == 1 ? " segment" : " segments"));
    }
    return lines;
}

}  // namespace linesketch
