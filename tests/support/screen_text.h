#pragma once

#include <string>

#include "platform/screen.h"

namespace linesketch::testing {

// A text row read back from the pixels through the font.
struct TextRow {
    // One character per cell; '?' for a cell that no glyph explains.
    std::string text;
    // One hex digit per cell for its ink colour (8 for dark grey, E for yellow),
    // '.' for a blank cell, whose colour cannot be seen.
    std::string colours;
};

TextRow read_text_row(const Screen& screen, int row);

// Counts the pixels of a colour within a rectangle (inclusive bounds).
int count_pixels(const Screen& screen, int colour, int x0 = 0, int y0 = 0,
                 int x1 = Screen::width - 1, int y1 = Screen::height - 1);

}  // namespace linesketch::testing
