#include "hosts/web/page_help.h"

#include <array>
#include <utility>

#include "help/key_help.h"

namespace linesketch {
namespace {

constexpr unsigned keys_and_pad = page_keyboard | page_touch;
constexpr unsigned pointer = page_mouse | page_touch;

// Where a row's keys are on the page: the editor's keys on the keyboard and
// as buttons on a touch screen, the pointer's by the pointer they need, the
// rest on the keyboard only.
constexpr std::array<std::pair<std::string_view, unsigned>, 16> row_inputs = {{
    {"Arrows", keys_and_pad},
    {"Space", keys_and_pad},
    {"S", keys_and_pad},
    {"C", keys_and_pad},
    {"Esc", keys_and_pad},
    {"Ctrl+Break", page_keyboard},
    {"Ctrl+Z Alt+U", page_keyboard},
    {"Ctrl+Y Alt+E", page_keyboard},
    {"Tap, click", pointer},
    {"Right click", page_mouse},
    {"Double tap", page_touch},
    {"Drag", pointer},
    {"Alt+Enter", page_keyboard},
    {"F1", page_keyboard},
    {"F2", page_keyboard},
    {"Shift+Tab", page_keyboard},
}};

}  // namespace

std::optional<unsigned> page_help_inputs(std::string_view keys) {
    for (const auto& [row, inputs] : row_inputs) {
        if (row == keys) {
            return inputs;
        }
    }
    return std::nullopt;
}

std::string page_help_text() {
    std::string text;
    int group = 0;
    for (const auto rows : {editor_key_help(), host_key_help(HelpHost::page)}) {
        for (const KeyHelpRow& row : rows) {
            const unsigned inputs =
                page_help_inputs(row.keys).value_or(page_keyboard | page_mouse | page_touch);
            text += std::to_string(group) + '\t' + std::to_string(inputs) + '\t' +
                    std::string(row.keys) + '\t' + std::string(row.action) + '\n';
        }
        ++group;
    }
    return text;
}

}  // namespace linesketch
