#include "platform/screen.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/font.h"

namespace linesketch {
namespace {

// Coordinates far beyond the screen cannot come from the editor; keeping
// them within this bound keeps the line arithmetic inside 64 bits.
constexpr float coordinate_limit = 16777216.0F;

std::optional<std::int64_t> whole_coordinate(float value) {
    // Also false for NaN and the infinities.
    if (!(std::fabs(value) <= coordinate_limit)) {
        return std::nullopt;
    }
    // The editor's coordinates are whole already and need no rounding, which
    // is a call into the maths library on every plot.
    const auto whole = static_cast<std::int64_t>(value);
    if (static_cast<float>(whole) == value) {
        return whole;
    }
    return static_cast<std::int64_t>(std::nearbyint(value));
}

std::uint8_t colour_byte(int colour) {
    return static_cast<std::uint8_t>(colour & 0xFF);
}

// For each glyph row, the mask that selects the bytes of its lit pixels.
constexpr std::array<std::uint64_t, 256> make_row_masks() {
    std::array<std::uint64_t, 256> masks{};
    for (std::size_t bits = 0; bits < 256; ++bits) {
        std::uint64_t mask = 0;
        for (int x = 0; x < glyph_size; ++x) {
            if ((bits & (0x80U >> static_cast<unsigned>(x))) != 0) {
                // Pixel x is byte x in memory, whatever the machine's byte order.
                const int byte = std::endian::native == std::endian::little ? x : 7 - x;
                mask |= 0xFFULL << (8 * byte);
            }
        }
        masks[bits] = mask;
    }
    return masks;
}

constexpr std::array<std::uint64_t, 256> row_masks = make_row_masks();

}  // namespace

int round_to_int(float value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    const float rounded = std::nearbyint(value);
    // The largest floats that still fit an int, so that the cast is defined.
    return static_cast<int>(std::clamp(rounded, -2147483520.0F, 2147483520.0F));
}

Screen::Screen() {
    cells_.fill(blank_cell);
    enter_graphics_mode();
}

void Screen::enter_graphics_mode() {
    clear_screen();
    colour_ = 15;
}

void Screen::plot_rounded_point(float x, float y, int colour) {
    const auto px = whole_coordinate(x);
    const auto py = whole_coordinate(y);
    if (px && py && *px >= 0 && *px < width && *py >= 0 && *py < height) {
        set_pixel(static_cast<int>(*px), static_cast<int>(*py), colour_byte(colour));
    }
}

void Screen::plot_line(float x1, float y1, float x2, float y2, int colour) {
    const auto ax = whole_coordinate(x1);
    const auto ay = whole_coordinate(y1);
    const auto bx = whole_coordinate(x2);
    const auto by = whole_coordinate(y2);
    if (!ax || !ay || !bx || !by) {
        return;
    }
    // Start from the end with the smaller x; with equal x, from the first one.
    const bool swap = *bx < *ax;
    const std::int64_t xs = swap ? *bx : *ax;
    const std::int64_t ys = swap ? *by : *ay;
    const std::int64_t xe = swap ? *ax : *bx;
    const std::int64_t ye = swap ? *ay : *by;
    const std::int64_t d = xe - xs;
    const std::int64_t a = std::llabs(ye - ys);
    const std::int64_t s = ye >= ys ? 1 : -1;
    const std::uint8_t c = colour_byte(colour);
    // All text is painted first, so that each pixel of the line needs no
    // look at its cell's text.
    paint_pending();
    auto plot = [&](std::int64_t x, std::int64_t y) {
        if (x >= 0 && x < width && y >= 0 && y < height) {
            const auto px = static_cast<int>(x);
            const auto py = static_cast<int>(y);
            store_pixel(px, py, cell_index(px, py), c);
        }
    };
    if (d == 0) {
        for (std::int64_t j = 0; j <= a; ++j) {
            plot(xs, ys + s * j);
        }
    } else if (a < d) {
        // Only the columns on the screen can show anything.
        const std::int64_t first = std::max<std::int64_t>(0, -xs);
        const std::int64_t last = std::min<std::int64_t>(d, width - 1 - xs);
        for (std::int64_t i = first; i <= last; ++i) {
            plot(xs + i, ys + s * ((4 * i * a + 3 * d) / (4 * d)));
        }
    } else {
        const std::int64_t first = std::max<std::int64_t>(0, s > 0 ? -ys : ys - (height - 1));
        const std::int64_t last = std::min<std::int64_t>(a, s > 0 ? height - 1 - ys : ys);
        for (std::int64_t j = first; j <= last; ++j) {
            plot(xs + (4 * j * d + 3 * a) / (4 * a), ys + s * j);
        }
    }
}

void Screen::clear_screen() {
    // Every cell ends blank, whatever text waited to be painted.
    pending_.fill(false);
    listed_.fill(false);
    pending_count_ = 0;
    // Compared in one go: a clear comes at every start.
    static const Pixels blank{};
    if (std::memcmp(pixels_.data(), blank.data(), blank.size()) != 0) {
        pixels_.fill(0);
        ++revision_;
    }
    cells_.fill(blank_cell);
    row_ = 1;
    column_ = 1;
}

std::uint16_t Screen::cell_content(unsigned char code) const {
    // Only the printable characters but space have any ink.
    const bool blank = code <= ' ' || code > '~';
    return blank ? blank_cell : static_cast<std::uint16_t>(code | (colour_ << 8));
}

void Screen::write_text(std::string_view text, bool end_line) {
    while (!text.empty()) {
        // A character written past column 40 goes to the start of the next row.
        if (column_ > text_columns) {
            next_row();
        }
        const auto first = static_cast<std::size_t>(column_ - 1);
        const std::size_t count =
            std::min(text.size(), static_cast<std::size_t>(text_columns) - first);
        write_cells(text.substr(0, count));
        column_ += static_cast<int>(count);
        text.remove_prefix(count);
    }
    if (end_line) {
        next_row();
    }
}

void Screen::write_cells(std::string_view text) {
    // Most text is written again just as the screen already shows it: the
    // status line, the blanks of every wipe. Each cell is compared where it
    // stands, and only a cell that changes is noted for painting.
    const std::size_t first =
        static_cast<std::size_t>(row_ - 1) * text_columns + static_cast<std::size_t>(column_ - 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint16_t content = cell_content(static_cast<unsigned char>(text[i]));
        const std::size_t cell = first + i;
        if (cells_[cell] != content) {
            cells_[cell] = content;
            pending_[cell] = true;
            if (!listed_[cell]) {
                listed_[cell] = true;
                pending_cells_[pending_count_++] = static_cast<std::uint16_t>(cell);
            }
        }
    }
}

void Screen::next_row() {
    column_ = 1;
    if (row_ < text_rows) {
        ++row_;
        return;
    }
    // Past the bottom row the whole screen moves up one text row.
    paint_pending();
    const std::size_t row_bytes = static_cast<std::size_t>(width) * glyph_size;
    std::memmove(pixels_.data(), pixels_.data() + row_bytes, pixels_.size() - row_bytes);
    std::fill(pixels_.end() - static_cast<std::ptrdiff_t>(row_bytes), pixels_.end(), 0);
    std::move(cells_.begin() + text_columns, cells_.end(), cells_.begin());
    std::fill(cells_.end() - text_columns, cells_.end(), blank_cell);
    ++revision_;
}

void Screen::paint_pending() const {
    for (std::size_t i = 0; i < pending_count_; ++i) {
        const std::size_t cell = pending_cells_[i];
        listed_[cell] = false;
        if (pending_[cell]) {
            paint_cell_pixels(cell);
        }
    }
    pending_count_ = 0;
}

void Screen::paint_cell_pixels(std::size_t cell) const {
    pending_[cell] = false;
    const std::uint16_t content = cells_[cell];
    const Glyph& glyph = glyph_for(static_cast<unsigned char>(content & 0xFF));
    const std::uint64_t ink = 0x0101010101010101ULL * (content >> 8);
    const std::size_t left = (cell % text_columns) * glyph_size;
    const std::size_t top = (cell / text_columns) * glyph_size;
    // Eight pixels of a cell row at a time.
    for (std::size_t y = 0; y < glyph_size; ++y) {
        std::uint8_t* row = pixels_.data() + (top + y) * width + left;
        const std::uint64_t painted = row_masks[glyph[y]] & ink;
        std::uint64_t current = 0;
        std::memcpy(&current, row, sizeof current);
        if (current != painted) {
            std::memcpy(row, &painted, sizeof painted);
            ++revision_;
        }
    }
}

std::optional<Screen::TextCell> Screen::text_cell(int row, int column) const {
    const std::uint16_t cell =
        cells_[static_cast<std::size_t>((row - 1) * text_columns + column - 1)];
    if (cell == unknown_cell) {
        return std::nullopt;
    }
    return TextCell{static_cast<char>(cell & 0xFF), static_cast<std::uint8_t>(cell >> 8)};
}

}  // namespace linesketch
