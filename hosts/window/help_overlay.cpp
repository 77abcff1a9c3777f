#include "hosts/window/help_overlay.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "help/key_help.h"
#include "platform/font.h"
#include "platform/screen.h"

namespace linesketch {
namespace {

// One line of the box: its text and the colour of each part.
struct HelpLine {
    std::string keys;
    std::string action;
    std::uint32_t keys_colour = help_keys_colour;
};

std::vector<HelpLine> help_lines() {
    const std::size_t width = help_keys_width(HelpHost::window);
    std::vector<HelpLine> lines;
    lines.push_back({"linesketch keys", "", help_heading_colour});
    for (const auto rows : {editor_key_help(), host_key_help(HelpHost::window)}) {
        lines.push_back({});
        for (const KeyHelpRow& row : rows) {
            std::string keys(row.keys);
            keys.resize(width + 2, ' ');
            lines.push_back({keys, std::string(row.action)});
        }
    }
    // The drawings that earlier sessions kept, which F3 opens, newest first.
    const std::vector<std::string> kept = kept_help_lines();
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i == 0) {
            lines.push_back({});
        }
        lines.push_back({kept[i], "", i == 0 ? help_heading_colour : help_action_colour});
    }
    lines.push_back({});
    lines.push_back({"Any key or click closes this.", "", help_heading_colour});
    return lines;
}

void draw_text(std::span<std::uint32_t> frame, int x, int y, std::string_view text,
               std::uint32_t colour) {
    for (const char c : text) {
        if (x < 0 || y < 0 || x + glyph_size > Screen::width || y + glyph_size > Screen::height) {
            return;
        }
        const Glyph& glyph = glyph_for(static_cast<unsigned char>(c));
        for (int row = 0; row < glyph_size; ++row) {
            for (int column = 0; column < glyph_size; ++column) {
                if ((glyph[static_cast<std::size_t>(row)] & (0x80U >> column)) != 0) {
                    frame[static_cast<std::size_t>(y + row) * Screen::width +
                          static_cast<std::size_t>(x + column)] = colour;
                }
            }
        }
        x += glyph_size;
    }
}

void fill(std::span<std::uint32_t> frame, int x, int y, int width, int height,
          std::uint32_t colour) {
    for (int row = y; row < y + height; ++row) {
        std::fill_n(frame.begin() + static_cast<std::ptrdiff_t>(row) * Screen::width + x, width,
                    colour);
    }
}

}  // namespace

void draw_help_overlay(std::span<std::uint32_t> frame) {
    if (frame.size() != static_cast<std::size_t>(Screen::width) * Screen::height) {
        return;
    }
    // A quarter of the picture's light, so that it stays in view behind the box.
    for (std::uint32_t& pixel : frame) {
        pixel = 0xFF000000U | ((pixel & 0xFCFCFCU) >> 2);
    }
    const std::vector<HelpLine> lines = help_lines();
    std::size_t columns = 0;
    for (const HelpLine& line : lines) {
        columns = std::max(columns, line.keys.size() + line.action.size());
    }
    constexpr int margin = 4;
    const int text_width = static_cast<int>(columns) * glyph_size;
    const int text_height = static_cast<int>(lines.size()) * glyph_size;
    const int box_width = std::min(Screen::width, text_width + 2 * margin);
    const int box_height = std::min(Screen::height, text_height + 2 * margin);
    const int box_x = (Screen::width - box_width) / 2;
    const int box_y = (Screen::height - box_height) / 2;
    fill(frame, box_x, box_y, box_width, box_height, help_border_colour);
    fill(frame, box_x + 1, box_y + 1, box_width - 2, box_height - 2, help_box_colour);
    int y = box_y + margin;
    for (const HelpLine& line : lines) {
        const int x = box_x + margin;
        draw_text(frame, x, y, line.keys, line.keys_colour);
        draw_text(frame, x + static_cast<int>(line.keys.size()) * glyph_size, y, line.action,
                  help_action_colour);
        y += glyph_size;
    }
}

}  // namespace linesketch
