/*
 * Reads text back from pixels by comparing each character cell with the font's glyphs, and counts
 * pixels of one colour. A cell's first lit pixel gives its ink, and a glyph matches only if its
 * lit pixels have that ink and the rest are 0.
 */
#include "support/screen_text.h"

#include "platform/font.h"

namespace linesketch::testing {
namespace {

bool cell_shows(const Screen& screen, int left, int top, unsigned char code, int ink) {
    const Glyph& glyph = glyph_for(code);
    for (int y = 0; y < glyph_size; ++y) {
        for (int x = 0; x < glyph_size; ++x) {
            // The top bit is the leftmost pixel: 0x80 >> 0 tests x = 0.
            const bool lit = (glyph[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
            if (screen.pixel(left + x, top + y) != (lit ? ink : 0)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

TextRow read_text_row(const Screen& screen, int row) {
    TextRow result;
    const int top = (row - 1) * glyph_size;
    for (int column = 1; column <= Screen::text_columns; ++column) {
        const int left = (column - 1) * glyph_size;
        int ink = 0;
        for (int y = 0; y < glyph_size && ink == 0; ++y) {
            for (int x = 0; x < glyph_size && ink == 0; ++x) {
                ink = screen.pixel(left + x, top + y);
            }
        }
        if (ink == 0) {
            result.text += ' ';
            result.colours += '.';
            continue;
        }
        char shown = '?';
        // Printable ASCII without the space, which the blank case above has handled. The lowest
        // matching code wins.
        for (int code = 33; code <= 126; ++code) {
            if (cell_shows(screen, left, top, static_cast<unsigned char>(code), ink)) {
                shown = static_cast<char>(code);
                break;
            }
        }
        result.text += shown;
        result.colours += "0123456789ABCDEF"[ink & 15];
        // Ink 26 would pass for 'A' once masked to 10, so '+' replaces the digit.
        if (ink > 15) {
            result.colours.back() = '+';
        }
    }
    return result;
}

int count_pixels(const Screen& screen, int colour, int x0, int y0, int x1, int y1) {
    int count = 0;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            count += screen.pixel(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

}  // namespace linesketch::testing
