// The text modes: each cell an upper half block whose foreground is its upper
// half and whose background is its lower half, so one cell shows two pixels
// (or two pooled blocks of pixels) in colour.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "editor/colours.h"
#include "hosts/terminal/render_parts.h"

namespace linesketch::render_parts {
namespace {

// U+2580 UPPER HALF BLOCK in UTF-8.
constexpr std::string_view upper_half = "\xE2\x96\x80";

// Which colour a block of pixels shows: the highest rank among them. The
// cursor and the start point come first, then segments, so that a one-pixel
// cursor never drowns among grid dots; the rest by brightness, so that thin
// bright lines stay and black does not eat them. Never an average: a mix of
// two palette colours would be a colour the screen does not have.
std::array<std::uint32_t, 256> make_ranks() {
    std::array<std::uint32_t, 256> ranks{};
    const Palette& palette = default_palette();
    for (std::uint32_t index = 0; index < 256; ++index) {
        const Rgb c = palette[index];
        // Rec. 601 luma, in thousandths.
        const std::uint32_t luma = 299U * c.r + 587U * c.g + 114U * c.b;
        std::uint32_t tier = 0;
        if (index == colour_light_red) {  // the cursor
            tier = 3;
        } else if (index == colour_light_blue) {  // the start point
            tier = 2;
        } else if (index == colour_light_green) {  // segments
            tier = 1;
        }
        // Equal ranks cannot happen: the index settles ties, lower first.
        ranks[index] = (tier << 28) | (luma << 8) | (255U - index);
    }
    return ranks;
}

const std::array<std::uint32_t, 256> ranks = make_ranks();

// Which pixels each column and each cell half covers.
struct Layout {
    int columns = 0;
    int rows = 0;
    // x_edges[c] .. x_edges[c + 1] - 1 are column c's pixel columns; y_edges
    // likewise for the halves of the picture rows, which start after the text
    // row where there is one.
    std::vector<int> x_edges;
    std::vector<int> y_edges;
    // Terminal row 1 shows text row 1 as characters, text cell 1 at column
    // text_column + 1.
    bool text_row = false;
    int text_column = 0;
};

Layout uniform_layout(int pixels_per_column, int pixels_per_half) {
    Layout layout;
    layout.columns = Screen::width / pixels_per_column;
    layout.rows = Screen::height / (2 * pixels_per_half);
    for (int c = 0; c <= layout.columns; ++c) {
        layout.x_edges.push_back(c * pixels_per_column);
    }
    for (int h = 0; h <= 2 * layout.rows; ++h) {
        layout.y_edges.push_back(h * pixels_per_half);
    }
    return layout;
}

// The whole screen in what the terminal has: columns of equal whole widths
// (4 pixels in 80 columns), every row, pixel rows shared out among the
// halves as evenly as whole rows allow. With room for the 40 characters,
// the first row holds text row 1 as text and the picture rows start below
// it at pixel row 8.
Layout compact_layout(const TerminalSize& size) {
    Layout layout;
    if (size.columns <= 0 || size.rows <= 0) {
        return layout;
    }
    const int available = std::min(size.columns, Screen::width);
    const int width = (Screen::width + available - 1) / available;
    layout.columns = (Screen::width + width - 1) / width;
    for (int c = 0; c <= layout.columns; ++c) {
        layout.x_edges.push_back(std::min(c * width, Screen::width));
    }
    layout.text_row = size.rows >= 2 && layout.columns >= Screen::text_columns;
    layout.text_column = (layout.columns - Screen::text_columns) / 2;
    const int top = layout.text_row ? 8 : 0;
    const int picture_height = Screen::height - top;
    // Every half covers at least one pixel row.
    const int picture_rows = std::min(size.rows - (layout.text_row ? 1 : 0), picture_height / 2);
    layout.rows = picture_rows + (layout.text_row ? 1 : 0);
    const int halves = 2 * picture_rows;
    for (int h = 0; h <= halves; ++h) {
        layout.y_edges.push_back(top + h * picture_height / halves);
    }
    return layout;
}

Layout layout_for(TerminalMode mode, const TerminalSize& size) {
    switch (mode) {
        case TerminalMode::full:
            return uniform_layout(1, 1);
        case TerminalMode::half:
            return uniform_layout(2, 2);
        default:
            return compact_layout(size);
    }
}

// What one cell shows: a printable character in colour a on black, or (code
// 0) an upper half in colour a over a lower half in colour b. Colours are
// the lowest palette index with the same terminal colour, so that two
// indices the terminal cannot tell apart do not count as a change.
struct Cell {
    std::uint8_t code = 0;
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

class CellRenderer final : public TerminalRenderer {
  public:
    CellRenderer(TerminalMode mode, const TerminalFeatures& features, const TerminalSize& size)
        : mode_(mode), size_(size), layout_(layout_for(mode, size)) {
        const Palette& palette = default_palette();
        for (std::size_t index = 0; index < 256; ++index) {
            if (features.truecolor) {
                const Rgb c = palette[index];
                foreground_[index] = "38;2;";
                for (const std::uint8_t level : {c.r, c.g, c.b}) {
                    append_int(foreground_[index], level);
                    foreground_[index] += ';';
                }
                foreground_[index].pop_back();
            } else {
                foreground_[index] = "38;5;";
                append_int(foreground_[index], nearest_xterm_colour(palette[index]));
            }
            background_[index] = foreground_[index];
            background_[index][0] = '4';
            // The first index with the same parameters stands for them all.
            canonical_[index] = static_cast<std::uint8_t>(index);
            for (std::size_t other = 0; other < index; ++other) {
                if (foreground_[other] == foreground_[index]) {
                    canonical_[index] = static_cast<std::uint8_t>(other);
                    break;
                }
            }
        }
        frame_.resize(static_cast<std::size_t>(layout_.columns) * layout_.rows);
    }

    void render(const Screen& screen, std::string& out) override {
        std::vector<Cell>& next = next_;
        next.assign(frame_.size(), Cell{});
        compose(screen, next);
        const std::size_t start = out.size();
        cursor_row_ = -1;
        foreground_now_ = -1;
        background_now_ = -1;
        const int rows = std::min(layout_.rows, size_.rows);
        const int columns = std::min(layout_.columns, size_.columns);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const std::size_t at = static_cast<std::size_t>(row) * layout_.columns + column;
                if (drawn_ && next[at] == frame_[at]) {
                    continue;
                }
                write_cell(out, row, column, next[at]);
            }
        }
        frame_.swap(next);
        drawn_ = true;
        if (out.size() != start) {
            out += sgr_reset;
        }
    }

    void redraw_all() override { drawn_ = false; }

    TerminalMode mode() const override { return mode_; }

  private:
    std::uint8_t pool(const Screen::Pixels& pixels, int x0, int x1, int y0, int y1) const {
        std::uint32_t best = 0;
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * Screen::width;
            for (int x = x0; x < x1; ++x) {
                best = std::max(best, ranks[row[x]]);
            }
        }
        return canonical_[255U - (best & 0xFFU)];
    }

    void compose(const Screen& screen, std::vector<Cell>& cells) const {
        // Read once: each look at a single pixel would paint pending text first.
        const Screen::Pixels& pixels = screen.pixels();
        const int text_rows = layout_.text_row ? 1 : 0;
        for (int row = text_rows; row < layout_.rows; ++row) {
            const int h = 2 * (row - text_rows);
            for (int column = 0; column < layout_.columns; ++column) {
                const int x0 = layout_.x_edges[static_cast<std::size_t>(column)];
                const int x1 = layout_.x_edges[static_cast<std::size_t>(column) + 1];
                const auto upper =
                    pool(pixels, x0, x1, layout_.y_edges[static_cast<std::size_t>(h)],
                         layout_.y_edges[static_cast<std::size_t>(h) + 1]);
                const auto lower =
                    pool(pixels, x0, x1, layout_.y_edges[static_cast<std::size_t>(h) + 1],
                         layout_.y_edges[static_cast<std::size_t>(h) + 2]);
                cells[static_cast<std::size_t>(row) * layout_.columns + column] = {0, upper, lower};
            }
        }
        if (!layout_.text_row) {
            return;
        }
        const std::uint8_t black = canonical_[0];
        for (int column = 0; column < layout_.columns; ++column) {
            cells[static_cast<std::size_t>(column)] = {0, black, black};
        }
        for (int k = 0; k < Screen::text_columns; ++k) {
            Cell& cell =
                cells[static_cast<std::size_t>(layout_.text_column) + static_cast<std::size_t>(k)];
            const auto text = screen.text_cell(1, k + 1);
            if (!text) {
                // A plot touched the cell: show its pixels, pooled.
                cell = {0, pool(pixels, 8 * k, 8 * k + 8, 0, 4),
                        pool(pixels, 8 * k, 8 * k + 8, 4, 8)};
            } else if (text->code != ' ') {
                cell = {static_cast<std::uint8_t>(text->code), canonical_[text->colour], black};
            }
        }
    }

    void set_colours(std::string& out, int foreground, int background) {
        const bool fg = foreground >= 0 && foreground != foreground_now_;
        const bool bg = background != background_now_;
        if (!fg && !bg) {
            return;
        }
        out += "\x1b[";
        if (fg) {
            out += foreground_[static_cast<std::size_t>(foreground)];
            foreground_now_ = foreground;
        }
        if (bg) {
            if (fg) {
                out += ';';
            }
            out += background_[static_cast<std::size_t>(background)];
            background_now_ = background;
        }
        out += 'm';
    }

    void write_cell(std::string& out, int row, int column, const Cell& cell) {
        if (cursor_row_ != row || cursor_column_ != column) {
            append_cursor_position(out, row + 1, column + 1);
        }
        if (cell.code != 0) {
            set_colours(out, cell.a, cell.b);
            out += static_cast<char>(cell.code);
        } else if (cell.a == cell.b) {
            // One colour: a space in the background is a third of the bytes.
            set_colours(out, -1, cell.a);
            out += ' ';
        } else {
            set_colours(out, cell.a, cell.b);
            out += upper_half;
        }
        // A character in the last column leaves the terminal about to wrap,
        // which only the next character would do; what follows it is the SGR
        // reset or a cursor move to the next row, so nothing wraps or
        // scrolls, whatever the autowrap mode.
        cursor_row_ = row;
        cursor_column_ = column + 1;
    }

    TerminalMode mode_;
    TerminalSize size_;
    Layout layout_;
    std::array<std::string, 256> foreground_;
    std::array<std::string, 256> background_;
    std::array<std::uint8_t, 256> canonical_{};
    std::vector<Cell> frame_;
    std::vector<Cell> next_;  // the frame being composed, kept to save allocating it
    bool drawn_ = false;
    // Where the terminal's cursor is (0-based) and its colours; -1 where
    // unknown.
    int cursor_row_ = -1;
    int cursor_column_ = -1;
    int foreground_now_ = -1;
    int background_now_ = -1;
};

}  // namespace

std::unique_ptr<TerminalRenderer> make_cell_renderer(TerminalMode mode,
                                                     const TerminalFeatures& features,
                                                     const TerminalSize& size) {
    return std::make_unique<CellRenderer>(mode, features, size);
}

}  // namespace linesketch::render_parts
