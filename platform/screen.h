#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/palette.h"

namespace linesketch {

// Rounds a coordinate, colour or column to the nearest whole number, ties to
// even: the numbers are floats, the pixels, colours and cells are not.
int round_to_int(float value);

// The 320 x 200 x 256 graphics screen with its 40 x 25 grid of 8 x 8 text cells.
// It is plain memory: the hosts show its pixels through the default palette.
class Screen {
  public:
    static constexpr int width = 320;
    static constexpr int height = 200;
    static constexpr int text_columns = 40;
    static constexpr int text_rows = 25;
    using Pixels = std::array<std::uint8_t, static_cast<std::size_t>(width) * height>;

    Screen();

    // Called when the program starts: every pixel 0, default palette, colour 15,
    // text position row 1, column 1.
    void enter_graphics_mode();

    // Called for every dot, cursor and end point. A point that lies off the
    // screen paints nothing; the editor relies on it for the absent point (-1, -1).
    void plot_point(float x, float y, int colour) {
        // Almost every point is whole and on the screen: it takes the short
        // way, which compares as the rounding would. NaN fails every test.
        if (x >= 0 && x < width && y >= 0 && y < height) {
            const auto px = static_cast<int>(x);
            const auto py = static_cast<int>(y);
            if (static_cast<float>(px) == x && static_cast<float>(py) == y) {
                set_pixel(px, py, static_cast<std::uint8_t>(colour & 0xFF));
                return;
            }
        }
        plot_rounded_point(x, y, colour);
    }
    // Called for the dot grid, which takes the current colour.
    void plot_point(float x, float y) { plot_point(x, y, colour_); }

    // Called for a finished segment: a solid line with both end points. The
    // minor coordinate steps once the exact line is a quarter pixel past the
    // last step, so the pixels do not depend on the order of the end points.
    void plot_line(float x1, float y1, float x2, float y2, int colour);

    // Called by the clear command: every pixel 0, text position row 1, column 1;
    // palette and colour kept.
    void clear_screen();

    // Called before text and before plots without a colour.
    void set_text_color(int colour) { colour_ = static_cast<std::uint8_t>(colour & 0xFF); }

    // Called before every text: rows 1..25, columns 1..40.
    void locate(int row, int column) {
        row_ = std::clamp(row, 1, text_rows);
        column_ = std::clamp(column, 1, text_columns);
    }

    // Called for every text: paints each character's whole cell (glyph in the
    // current colour, the rest in 0) and moves one column right; with end_line
    // the position goes to column 1 of the next row.
    void write_text(std::string_view text, bool end_line);

    const Pixels& pixels() const {
        paint_pending();
        return pixels_;
    }
    std::uint8_t pixel(int x, int y) const {
        paint_pending();
        return pixels_[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
    }
    const Palette& palette() const { return default_palette(); }
    // What a text cell (row 1..25, column 1..40) is known to show: its
    // character (a space when blank) and ink colour, or nothing once a plot
    // has touched it. Lets a host that cannot show every pixel print text as
    // text.
    struct TextCell {
        char code = ' ';
        std::uint8_t colour = 0;
        friend bool operator==(const TextCell&, const TextCell&) = default;
    };
    std::optional<TextCell> text_cell(int row, int column) const;

    int text_row() const { return row_; }
    int text_column() const { return column_; }
    int text_color() const { return colour_; }

    // Grows whenever a pixel changes value, so that a host redraws only when
    // there is something new to show.
    std::uint64_t revision() const {
        paint_pending();
        return revision_;
    }

  private:
    // What each text cell is known to show, so that writing the same text
    // again costs no pixel work: the character in the low byte, its colour in
    // the high one, 0 once a plot has touched the cell. A blank cell is a
    // space in colour 0, whatever colour painted it.
    static constexpr int cell_count = text_columns * text_rows;
    static constexpr std::uint16_t blank_cell = ' ';
    static constexpr std::uint16_t unknown_cell = 0;

    void plot_rounded_point(float x, float y, int colour);
    // x and y on the screen.
    void set_pixel(int x, int y, std::uint8_t colour) {
        // The cell's text is painted first.
        const std::size_t cell = cell_index(x, y);
        if (pending_[cell]) [[unlikely]] {
            paint_cell_pixels(cell);
        }
        store_pixel(x, y, cell, colour);
    }
    // x and y on the screen, in cell, whose text is painted: a pixel that
    // changes makes the cell the plot's.
    void store_pixel(int x, int y, std::size_t cell, std::uint8_t colour) {
        std::uint8_t& pixel =
            pixels_[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
        if (pixel != colour) {
            pixel = colour;
            ++revision_;
            cells_[cell] = unknown_cell;
        }
    }
    static std::size_t cell_index(int x, int y) {
        return static_cast<std::size_t>(y) / 8 * text_columns + static_cast<std::size_t>(x) / 8;
    }

    std::uint16_t cell_content(unsigned char code) const;
    // Writes text that fits the row from the text position on; the position
    // stays.
    void write_cells(std::string_view text);
    // Text is painted into the pixels only when they are looked at, so that
    // text written over and then back (the wipe and the status line on
    // every cursor step) costs no pixel work; the pixels come out just as if
    // each text had been painted at once.
    void paint_pending() const;
    void paint_cell_pixels(std::size_t cell) const;
    void next_row();

    mutable Pixels pixels_{};
    mutable std::array<bool, cell_count> pending_{};
    // The cells to look at when the pixels are looked at, each listed once:
    // a plot paints a waiting cell early but leaves it listed, so that text
    // written into it again, pass after pass, never lists it twice.
    mutable std::array<bool, cell_count> listed_{};
    mutable std::array<std::uint16_t, cell_count> pending_cells_{};
    mutable std::size_t pending_count_ = 0;
    std::array<std::uint16_t, cell_count> cells_{};
    int row_ = 1;
    int column_ = 1;
    std::uint8_t colour_ = 15;
    mutable std::uint64_t revision_ = 0;
};

}  // namespace linesketch
