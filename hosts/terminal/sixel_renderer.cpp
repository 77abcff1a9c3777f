// The picture as sixel images: the whole screen once, padded with black to
// whole sixel rows, then for each run of terminal rows that changed, a strip
// of them from the changed cells' columns, placed at its cell. A strip covers
// whole cells, from the top of the first row it touches (a sixel image
// starts at the cursor's cell) to the bottom of the last, or to the
// picture's edge: a terminal that blanks every cell an image touches (mlterm
// does) has all of them drawn again, and its last sixel row paints only the
// rows the strip holds.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "hosts/terminal/graphics_renderer.h"
#include "hosts/terminal/sixel_encoder.h"

namespace linesketch::graphics {
namespace {

struct Strip {
    int first_row = 0;  // terminal rows, 0-based, inclusive
    int last_row = 0;
    int first_column = 0;
    int last_column = 0;
};

class SixelRenderer final : public GraphicsRenderer {
  public:
    SixelRenderer(const TerminalSize& size, const TerminalFeatures& features)
        : GraphicsRenderer(size),
          scale_(cell_.known() ? std::max(1, sixel_fit(size, features)) : 1),
          width_(Screen::width * scale_),
          height_(Screen::height * scale_),
          padded_height_(sixel_rows_padded(height_)) {}

    TerminalMode mode() const override { return TerminalMode::sixel; }

    PicturePixel picture_pixel(int column, int row) const override {
        return graphics_pixel(column, row, scale_);
    }

    std::optional<PicturePixel> picture_pixel_at(int x, int y) const override {
        return graphics_pixel_at(x, y, scale_);
    }

    PictureSpan picture_span(int column, int row) const override {
        return graphics_span(column, row, scale_);
    }

    CellRect picture_cells() const override { return graphics_cells(scale_); }

  private:
    void draw_whole(const Screen& screen, std::string& out) override {
        out += "\x1b[H";
        send(screen, 0, 0, width_, padded_height_, out);
    }

    // Sends the strips, or returns false where the whole picture costs
    // less.
    bool draw_changes(const Screen& screen, std::string& out) override {
        const int rows = (padded_height_ + cell_.height - 1) / cell_.height;
        std::vector<int> first(static_cast<std::size_t>(rows), width_);
        std::vector<int> last(static_cast<std::size_t>(rows), -1);
        for (int y = 0; y < Screen::height; ++y) {
            const RowChange& change = changes()[static_cast<std::size_t>(y)];
            if (!change.changed()) {
                continue;
            }
            for (int row = y * scale_ / cell_.height; row <= ((y + 1) * scale_ - 1) / cell_.height;
                 ++row) {
                first[static_cast<std::size_t>(row)] =
                    std::min(first[static_cast<std::size_t>(row)], change.first * scale_);
                last[static_cast<std::size_t>(row)] =
                    std::max(last[static_cast<std::size_t>(row)], (change.last + 1) * scale_ - 1);
            }
        }
        std::vector<Strip> strips;
        long long area = 0;
        for (int row = 0; row < rows; ++row) {
            if (last[static_cast<std::size_t>(row)] < 0) {
                continue;
            }
            const int first_column = first[static_cast<std::size_t>(row)] / cell_.width;
            const int last_column = last[static_cast<std::size_t>(row)] / cell_.width;
            if (!strips.empty() && strips.back().last_row == row - 1) {
                Strip& strip = strips.back();
                strip.last_row = row;
                strip.first_column = std::min(strip.first_column, first_column);
                strip.last_column = std::max(strip.last_column, last_column);
            } else {
                strips.push_back({row, row, first_column, last_column});
            }
        }
        for (const Strip& strip : strips) {
            area += static_cast<long long>(strip.last_row - strip.first_row + 1) *
                    (strip.last_column - strip.first_column + 1);
        }
        const long long cells =
            static_cast<long long>(rows) * ((width_ + cell_.width - 1) / cell_.width);
        if (area * 2 >= cells) {
            return false;
        }
        for (const Strip& strip : strips) {
            const int x0 = strip.first_column * cell_.width;
            const int y0 = strip.first_row * cell_.height;
            const int x1 = std::min((strip.last_column + 1) * cell_.width, width_);
            const int y1 = std::min((strip.last_row + 1) * cell_.height, padded_height_);
            const int height = y1 - y0;
            append_cursor_position(out, strip.first_row + 1, strip.first_column + 1);
            send(screen, x0, y0, x1 - x0, height, out);
        }
        return true;
    }

    // One image of the picture at the scale, from pixel (x0, y0) on; rows
    // past the picture are its padding, in colour 0.
    void send(const Screen& screen, int x0, int y0, int width, int height, std::string& out) {
        pixels_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        std::int16_t* at = pixels_.data();
        const Screen::Pixels& screen_pixels = screen.pixels();
        for (int y = y0; y < y0 + height; ++y) {
            if (y >= height_) {
                std::fill(at, at + width, std::int16_t{0});
                at += width;
                continue;
            }
            for (int x = x0; x < x0 + width; ++x) {
                *at++ = screen_pixels[static_cast<std::size_t>(y / scale_) * Screen::width +
                                      static_cast<std::size_t>(x / scale_)];
            }
        }
        append_sixel(out, pixels_.data(), width, height, screen.palette());
    }

    int scale_;
    int width_;
    int height_;
    int padded_height_;
    std::vector<std::int16_t> pixels_;
};

}  // namespace

std::unique_ptr<TerminalRenderer> make_sixel_renderer(const TerminalSize& size,
                                                      const TerminalFeatures& features) {
    return std::make_unique<SixelRenderer>(size, features);
}

}  // namespace linesketch::graphics
