// The text modes: each cell an upper half block whose foreground is its upper
// half and whose background is its lower half, so one cell shows two pixels
// (or two pooled blocks of pixels) in colour.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "hosts/terminal/cell_renderer.h"
#include "hosts/terminal/screen_changes.h"
#include "hosts/terminal/terminal_sequences.h"
#include "platform/palette.h"

namespace linesketch {
namespace {

using sequences::append_cursor_position;
using sequences::append_int;

// U+2580 UPPER HALF BLOCK in UTF-8.
constexpr std::string_view upper_half = "\xE2\x96\x80";

// U+00B7 MIDDLE DOT, a faint mark of the grid where a cell is too coarse
// to show its dots; the cell code that stands for it.
constexpr std::string_view middle_dot = "\xC2\xB7";
constexpr std::uint8_t middle_dot_code = 1;

// In compact cells every cell would hold a grid dot and the canvas would be
// a grey wall: only the grid points on this pitch are marked there.
constexpr int faint_grid_pitch = 20;

constexpr std::uint8_t black_index = 0;

// The grid's dots: every 5 pixels from 5 on, as the canvas paints them.
constexpr bool on_grid(int x, int y) {
    return x % 5 == 0 && y % 5 == 0 && x >= 5 && y >= 5 && x <= 315 && y <= 195;
}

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
        // Half cells stand in the middle of a larger terminal.
        if (mode == TerminalMode::half) {
            origin_.left = std::max(0, (size.columns - layout_.columns) / 2);
            origin_.top = std::max(0, (size.rows - layout_.rows) / 2);
        }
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
        next = frame_;
        compose(screen, next);
        const std::size_t start = out.size();
        cursor_row_ = -1;
        foreground_now_ = -1;
        background_now_ = -1;
        const int rows = std::min(layout_.rows, size_.rows - origin_.top);
        const int columns = std::min(layout_.columns, size_.columns - origin_.left);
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
            out += sequences::sgr_reset;
        }
    }

    void redraw_all() override { drawn_ = false; }

    TerminalMode mode() const override { return mode_; }

    CellRect picture_cells() const override {
        return {origin_.left, origin_.top, std::min(layout_.columns, size_.columns - origin_.left),
                std::min(layout_.rows, size_.rows - origin_.top)};
    }

    PicturePixel picture_pixel(int column, int row) const override {
        const PictureSpan span = picture_span(column, row);
        column -= origin_.left;
        row -= origin_.top;
        // The text row's middle is its fifth pixel row, as the font's is.
        const bool text = layout_.text_row && row <= 0;
        return {(span.first.x + span.last.x) / 2, text ? 4 : (span.first.y + span.last.y) / 2};
    }

    PictureSpan picture_span(int column, int row) const override {
        if (layout_.columns <= 0 || layout_.rows <= 0) {
            return {};
        }
        column -= origin_.left;
        row -= origin_.top;
        const auto c = static_cast<std::size_t>(std::clamp(column, 0, layout_.columns - 1));
        PictureSpan span{{layout_.x_edges[c], 0}, {layout_.x_edges[c + 1] - 1, 7}};
        // The text row shows the picture's first 8 rows.
        if (!layout_.text_row || row > 0) {
            const int picture_row = std::clamp(row - (layout_.text_row ? 1 : 0), 0,
                                               layout_.rows - (layout_.text_row ? 1 : 0) - 1);
            const auto h = static_cast<std::size_t>(2 * picture_row);
            span.first.y = layout_.y_edges[h];
            span.last.y = layout_.y_edges[h + 2] - 1;
        }
        const auto held = [](PicturePixel p) {
            return PicturePixel{std::clamp(p.x, 0, Screen::width - 1),
                                std::clamp(p.y, 0, Screen::height - 1)};
        };
        return {held(span.first), held(span.last)};
    }

  private:
    // The block's colour by rank. Pixel rows under text that is printed as
    // characters count as black, unless whole is set: the text says better
    // what their glyphs show.
    std::uint8_t pool(const Screen::Pixels& pixels, int x0, int x1, int y0, int y1,
                      bool whole = false) const {
        std::uint32_t best = ranks[black_index];
        for (int y = y0; y < y1; ++y) {
            if (!whole && printed_[static_cast<std::size_t>(y)]) {
                continue;
            }
            const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * Screen::width;
            for (int x = x0; x < x1; ++x) {
                best = std::max(best, ranks[row[x]]);
            }
        }
        return canonical_[255U - (best & 0xFFU)];
    }

    // True when the block holds nothing but black and grid dots, and then
    // whether it holds a dot of the faint grid.
    bool only_grid(const Screen::Pixels& pixels, int x0, int x1, int y0, int y1, bool& faint,
                   bool whole = false) const {
        faint = false;
        for (int y = y0; y < y1; ++y) {
            if (!whole && printed_[static_cast<std::size_t>(y)]) {
                continue;
            }
            const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * Screen::width;
            for (int x = x0; x < x1; ++x) {
                if (row[x] == black_index) {
                    continue;
                }
                if (row[x] != colour_dark_grey || !on_grid(x, y)) {
                    return false;
                }
                faint = faint || (x % faint_grid_pitch == 0 && y % faint_grid_pitch == 0);
            }
        }
        return true;
    }

    // True when the text cell shows a character: black text on the black
    // screen paints no pixel, and so is no more printed than a space.
    bool shows_character(const std::optional<Screen::TextCell>& text) const {
        return text && text->code != ' ' && canonical_[text->colour] != canonical_[black_index];
    }

    // True when text row r (1..25) shows text the screen wrote there.
    bool row_has_text(const Screen& screen, int r) const {
        for (int k = 1; k <= Screen::text_columns; ++k) {
            if (shows_character(screen.text_cell(r, k))) {
                return true;
            }
        }
        return false;
    }

    // Terminal row row shows text row r as its 40 characters, from column
    // text_column, each in its colour on black; a cell a plot touched shows
    // its pixels pooled into the character's place.
    void put_text(const Screen& screen, const Screen::Pixels& pixels, std::vector<Cell>& cells,
                  int row, int r) const {
        const std::uint8_t black = canonical_[0];
        const int top = 8 * (r - 1);
        for (int k = 0; k < Screen::text_columns; ++k) {
            const int column = layout_.text_column + k;
            if (column >= layout_.columns) {
                break;
            }
            Cell& cell = cells[static_cast<std::size_t>(row) * layout_.columns +
                               static_cast<std::size_t>(column)];
            const auto text = screen.text_cell(r, k + 1);
            bool faint = false;
            if (!text && !only_grid(pixels, 8 * k, 8 * k + 8, top, top + 8, faint, true)) {
                // A plot touched the cell: its pixels, pooled, but not the
                // grid, which would only clutter the line.
                cell = {0, pool(pixels, 8 * k, 8 * k + 8, top, top + 4, true),
                        pool(pixels, 8 * k, 8 * k + 8, top + 4, top + 8, true)};
            } else if (shows_character(text)) {
                cell = {static_cast<std::uint8_t>(text->code), canonical_[text->colour], black};
            } else {
                cell = {0, black, black};
            }
        }
    }

    // The terminal row that shows text row r as characters, or -1: in half
    // cells the first of the two rows over it, in compact cells the row
    // over its middle.
    int text_line(int r) const {
        const int middle = 8 * (r - 1) + 4;
        const int first = layout_.text_row ? 1 : 0;
        for (int row = first; row < layout_.rows; ++row) {
            const auto h = static_cast<std::size_t>(2 * (row - first));
            if (layout_.y_edges[h] <= middle && middle < layout_.y_edges[h + 2]) {
                return mode_ == TerminalMode::half ? 2 * (r - 1) : row;
            }
        }
        return -1;
    }

    // Where 40 characters fit and the cells are too coarse for the glyphs.
    bool prints_text_rows() const {
        return layout_.columns >= Screen::text_columns && mode_ != TerminalMode::full;
    }

    // Text drawn in pixels two or four to a cell cannot be read, so every
    // text row that holds text (the status line, the prompt, the messages,
    // the break's lines) is printed as characters over its picture rows.
    void put_text_rows(const Screen& screen, const Screen::Pixels& pixels,
                       std::vector<Cell>& cells) const {
        if (!prints_text_rows()) {
            return;
        }
        const std::uint8_t black = canonical_[0];
        for (int r = layout_.text_row ? 2 : 1; r <= Screen::text_rows; ++r) {
            if (!printed_[static_cast<std::size_t>(8 * (r - 1))]) {
                continue;
            }
            const int row = text_line(r);
            if (row < 0) {
                continue;
            }
            std::fill_n(cells.begin() + static_cast<std::ptrdiff_t>(row) * layout_.columns,
                        layout_.columns, Cell{0, black, black});
            put_text(screen, pixels, cells, row, r);
        }
    }

    // The pixel rows of the text rows that the screen holds text in and that
    // are printed as characters.
    std::array<bool, Screen::height> printed_rows(const Screen& screen) const {
        std::array<bool, Screen::height> printed{};
        if (prints_text_rows()) {
            for (int r = layout_.text_row ? 2 : 1; r <= Screen::text_rows; ++r) {
                if (row_has_text(screen, r) && text_line(r) >= 0) {
                    std::fill_n(printed.begin() + 8 * (r - 1), 8, true);
                }
            }
        }
        return printed;
    }

    // The picture's cells of a row, where they show the pixels from column
    // first to last: all of them unless only those changed.
    void compose_row(const Screen::Pixels& pixels, std::vector<Cell>& cells, int row, int first,
                     int last) const {
        const int h = 2 * (row - (layout_.text_row ? 1 : 0));
        const auto edge = [this](const std::vector<int>& edges, int i) {
            return edges[static_cast<std::size_t>(i)];
        };
        for (int column = 0; column < layout_.columns; ++column) {
            const int x0 = edge(layout_.x_edges, column);
            const int x1 = edge(layout_.x_edges, column + 1);
            if (x1 <= first || x0 > last) {
                continue;
            }
            const auto upper =
                pool(pixels, x0, x1, edge(layout_.y_edges, h), edge(layout_.y_edges, h + 1));
            const auto lower =
                pool(pixels, x0, x1, edge(layout_.y_edges, h + 1), edge(layout_.y_edges, h + 2));
            cells[static_cast<std::size_t>(row) * layout_.columns + column] =
                mode_ == TerminalMode::compact ? faint_grid(pixels, x0, x1, h, upper, lower)
                                               : Cell{0, upper, lower};
        }
    }

    // The cells as the screen is now, into cells that hold the last frame:
    // only the cells over pixels that changed since then are composed again,
    // unless what is printed as text changed, and the text rows always.
    void compose(const Screen& screen, std::vector<Cell>& cells) {
        // Read once: each look at a single pixel would paint pending text first.
        const Screen::Pixels& pixels = screen.pixels();
        const std::array<bool, Screen::height> printed = printed_rows(screen);
        const bool whole = !composed_ || printed != printed_;
        printed_ = printed;
        if (whole || find_changes(composed_pixels_, pixels, changes_)) {
            const int text_rows = layout_.text_row ? 1 : 0;
            for (int row = text_rows; row < layout_.rows; ++row) {
                int first = 0;
                int last = Screen::width - 1;
                if (!whole) {
                    changed_columns(row - text_rows, first, last);
                }
                if (first <= last) {
                    compose_row(pixels, cells, row, first, last);
                }
            }
        }
        composed_pixels_ = pixels;
        composed_ = true;
        if (layout_.text_row) {
            const std::uint8_t black = canonical_[0];
            std::fill_n(cells.begin(), layout_.columns, Cell{0, black, black});
            put_text(screen, pixels, cells, 0, 1);
        }
        put_text_rows(screen, pixels, cells);
    }

    // The columns of pixels that changed under a picture row: first > last
    // where none did.
    void changed_columns(int picture_row, int& first, int& last) const {
        first = Screen::width;
        last = -1;
        const int top = layout_.y_edges[static_cast<std::size_t>(2 * picture_row)];
        const int bottom = layout_.y_edges[static_cast<std::size_t>(2 * picture_row + 2)];
        for (int y = top; y < bottom; ++y) {
            const RowChange& change = changes_[static_cast<std::size_t>(y)];
            first = std::min(first, change.first);
            last = std::max(last, change.last);
        }
    }

    bool is_black_or_grid(std::uint8_t colour) const {
        return colour == canonical_[black_index] || colour == canonical_[colour_dark_grey];
    }

    // A compact cell as the screen reads: a half with nothing but black and
    // grid dots is black, and a cell of two such halves shows a dot where
    // the faint grid has one, so that segments, the start point and the
    // cursor stand out on a black canvas.
    Cell faint_grid(const Screen::Pixels& pixels, int x0, int x1, int h, std::uint8_t upper,
                    std::uint8_t lower) const {
        const std::uint8_t black = canonical_[black_index];
        const auto edge = [this, h](int i) {
            return layout_.y_edges[static_cast<std::size_t>(h + i)];
        };
        bool upper_faint = false;
        bool lower_faint = false;
        const bool upper_grid =
            is_black_or_grid(upper) && only_grid(pixels, x0, x1, edge(0), edge(1), upper_faint);
        const bool lower_grid =
            is_black_or_grid(lower) && only_grid(pixels, x0, x1, edge(1), edge(2), lower_faint);
        if (upper_grid && lower_grid) {
            return upper_faint || lower_faint
                       ? Cell{middle_dot_code, canonical_[colour_dark_grey], black}
                       : Cell{0, black, black};
        }
        return {0, upper_grid ? black : upper, lower_grid ? black : lower};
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
            append_cursor_position(out, origin_.top + row + 1, origin_.left + column + 1);
        }
        if (cell.code == middle_dot_code) {
            set_colours(out, cell.a, cell.b);
            out += middle_dot;
        } else if (cell.code != 0) {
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
    CellRect origin_;  // the terminal's cell where the picture's top left cell is
    std::array<std::string, 256> foreground_;
    std::array<std::string, 256> background_;
    std::array<std::uint8_t, 256> canonical_{};
    std::vector<Cell> frame_;
    std::vector<Cell> next_;  // the frame being composed, kept to save allocating it
    // The pixel rows of the text rows that this frame prints as characters.
    std::array<bool, Screen::height> printed_{};
    // The pixels the cells were last composed from, and which changed since.
    bool composed_ = false;
    Screen::Pixels composed_pixels_{};
    Changes changes_{};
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

}  // namespace linesketch
