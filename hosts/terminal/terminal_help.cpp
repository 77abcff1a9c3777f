#include "hosts/terminal/terminal_help.h"

#include <algorithm>

#include "help/key_help.h"
#include "hosts/terminal/terminal_sequences.h"
#include "platform/printable_name.h"

namespace linesketch {

std::vector<std::string> terminal_help_lines() {
    std::vector<std::string> lines = {"linesketch keys", ""};
    const std::size_t width = help_keys_width(HelpHost::terminal);
    for (const auto rows : {editor_key_help(), host_key_help(HelpHost::terminal)}) {
        for (const KeyHelpRow& row : rows) {
            std::string line(row.keys);
            line.resize(width, ' ');
            line += "  ";
            line += row.action;
            lines.push_back(std::move(line));
        }
    }
    // The drawings that earlier sessions kept, which F3 opens, newest first.
    const std::vector<std::string> kept = kept_help_lines();
    if (!kept.empty()) {
        lines.emplace_back();
        lines.insert(lines.end(), kept.begin(), kept.end());
    }
    lines.emplace_back();
    lines.emplace_back("Any key or click closes this help");
    return lines;
}

void append_terminal_help(std::string& out, TerminalMode mode, const TerminalSize& size) {
    append_terminal_help(out, mode, size, {0, 0, size.columns, size.rows});
}

void append_terminal_help(std::string& out, TerminalMode mode, const TerminalSize& size,
                          const CellRect& picture) {
    using sequences::append_cursor_position;
    using sequences::append_int;
    if (size.columns <= 0 || size.rows <= 0) {
        return;
    }
    const std::vector<std::string> lines = terminal_help_lines();
    std::size_t widest = 0;
    for (const std::string& line : lines) {
        widest = std::max(widest, line.size());
    }
    // A cell of margin all round; whatever does not fit is left out, the
    // first lines kept.
    const int width = std::min(static_cast<int>(widest) + 4, size.columns);
    const int height = std::min(static_cast<int>(lines.size()) + 2, size.rows);
    const int left =
        std::clamp(picture.left + (picture.columns - width) / 2, 0, size.columns - width);
    const int top = std::clamp(picture.top + (picture.rows - height) / 2, 0, size.rows - height);
    if (mode == TerminalMode::kitty) {
        // One dark blue pixel stretched over the box's cells, between the
        // picture (below) and the text (above).
        append_cursor_position(out, top + 1, left + 1);
        out += "\x1b_Ga=T,f=24,s=1,v=1,c=";
        append_int(out, width);
        out += ",r=";
        append_int(out, height);
        // An id of its own, far above the picture's, so that drawing the
        // help again replaces it.
        out += ",i=4294967000,z=-1,C=1,q=2;AAB4\x1b\\";
    }
    for (int row = 0; row < height; ++row) {
        std::string text(static_cast<std::size_t>(width), ' ');
        const int line = row - 1;
        if (line >= 0 && line < static_cast<int>(lines.size())) {
            // The help's own words, but escaped all the same: only
            // printable characters reach the terminal.
            const std::string shown = printable_name(lines[static_cast<std::size_t>(line)]);
            for (std::size_t i = 0; i < shown.size() && 2 + i < text.size(); ++i) {
                text[2 + i] = shown[i];
            }
        }
        append_cursor_position(out, top + row + 1, left + 1);
        out += "\x1b[0;1;97;44m";
        out += text;
    }
    out += sequences::sgr_reset;
}

}  // namespace linesketch
