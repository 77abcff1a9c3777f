// The picture as kitty graphics images: the whole screen once, then, for each
// 8-pixel band that changed, the rectangle of its changed pixels as a small
// image placed over it. Every image and its placement carry an id, newer ids
// lie above older ones, and an image that no longer shows any pixel is
// deleted with its data, so the terminal holds a bounded number of images.

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "hosts/terminal/graphics_renderer.h"

#if LINESKETCH_ZLIB
#include <zlib.h>
#endif

namespace linesketch::graphics {
namespace {

constexpr std::string_view base64_digits =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The protocol's largest chunk of base64, and the raw bytes that fill it.
constexpr std::size_t chunk_digits = 4096;
constexpr std::size_t chunk_bytes = chunk_digits / 4 * 3;

constexpr int band_height = 8;
constexpr int bands = Screen::height / band_height;
// Past this many images in one band, its next one covers them all, so that
// they can go.
constexpr int images_per_band = 4;
// The first id; any will do, as the picture owns the screen.
constexpr std::uint32_t first_id = 1;

// The pixels compressed with zlib, for o=z, where that is smaller than
// them: the picture is mostly runs of one colour, and the same row again
// at every scale. False where zlib is not built in or gains nothing.
bool compress_pixels(const std::vector<std::uint8_t>& pixels, std::vector<std::uint8_t>& packed) {
#if LINESKETCH_ZLIB
    uLongf size = compressBound(static_cast<uLong>(pixels.size()));
    packed.resize(size);
    if (compress2(packed.data(), &size, pixels.data(), static_cast<uLong>(pixels.size()),
                  Z_BEST_COMPRESSION) != Z_OK ||
        size >= pixels.size()) {
        return false;
    }
    packed.resize(size);
    return true;
#else
    static_cast<void>(pixels);
    static_cast<void>(packed);
    return false;
#endif
}

void append_base64(std::string& out, const std::uint8_t* data, std::size_t size) {
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) |
                                std::uint32_t{data[i + 2]};
        out += base64_digits[(v >> 18) & 63U];
        out += base64_digits[(v >> 12) & 63U];
        out += base64_digits[(v >> 6) & 63U];
        out += base64_digits[v & 63U];
    }
    if (i < size) {
        std::uint32_t v = std::uint32_t{data[i]} << 16;
        if (i + 1 < size) {
            v |= std::uint32_t{data[i + 1]} << 8;
        }
        out += base64_digits[(v >> 18) & 63U];
        out += base64_digits[(v >> 12) & 63U];
        out += i + 1 < size ? base64_digits[(v >> 6) & 63U] : '=';
        out += '=';
    }
}

struct Rect {
    int x0 = 0;  // screen pixels, inclusive
    int y0 = 0;
    int x1 = -1;
    int y1 = -1;
    int area() const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
    void include(const Rect& other) {
        x0 = std::min(x0, other.x0);
        y0 = std::min(y0, other.y0);
        x1 = std::max(x1, other.x1);
        y1 = std::max(y1, other.y1);
    }
};

struct Image {
    Rect rect;
    int band = -1;  // -1 for a whole picture
    int shown = 0;  // how many screen pixels it is the top image of
};

class KittyRenderer final : public GraphicsRenderer {
  public:
    explicit KittyRenderer(const TerminalSize& size)
        : GraphicsRenderer(size), scale_(cell_.known() ? std::max(1, kitty_fit(size)) : 1) {}

    TerminalMode mode() const override { return TerminalMode::kitty; }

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
    void draw_first(const Screen& screen, std::string& out) override {
        // What an earlier renderer left, after a resize, goes too. Ours go
        // by id as well in draw_whole: a cleared screen no longer shows
        // them, but the terminal may still hold their data.
        out += "\x1b_Ga=d,d=A,q=2\x1b\\";
        draw_whole(screen, out);
    }

    void draw_whole(const Screen& screen, std::string& out) override {
        const Rect all = {0, 0, Screen::width - 1, Screen::height - 1};
        out += "\x1b[H";
        const std::uint32_t id = send(screen, all, 0, 0, out);
        // Only now, with the new picture above them, do the old ones go,
        // so that nothing flickers.
        for (const auto& [old, image] : images_) {
            delete_image(old, out);
        }
        images_.clear();
        images_[id] = {all, -1, Screen::width * Screen::height};
        owner_.assign(static_cast<std::size_t>(Screen::width) * Screen::height, id);
    }

    // Sends the changed rectangles, or returns false where the whole picture
    // costs less.
    bool draw_changes(const Screen& screen, std::string& out) override {
        std::vector<std::pair<int, Rect>> tiles;
        int area = 0;
        for (int band = 0; band < bands; ++band) {
            Rect rect = {Screen::width, Screen::height, -1, -1};
            for (int y = band * band_height; y < (band + 1) * band_height; ++y) {
                const RowChange& row = changes()[static_cast<std::size_t>(y)];
                if (row.changed()) {
                    rect.include({row.first, y, row.last, y});
                }
            }
            if (rect.x1 < 0) {
                continue;
            }
            int in_band = 0;
            for (const auto& [id, image] : images_) {
                in_band += image.band == band ? 1 : 0;
            }
            if (in_band >= images_per_band) {
                for (const auto& [id, image] : images_) {
                    if (image.band == band) {
                        rect.include(image.rect);
                    }
                }
            }
            tiles.emplace_back(band, rect);
            area += rect.area();
        }
        if (area * 2 >= Screen::width * Screen::height) {
            return false;
        }
        for (const auto& [band, rect] : tiles) {
            const int px = rect.x0 * scale_;
            const int py = rect.y0 * scale_;
            append_cursor_position(out, py / cell_.height + 1, px / cell_.width + 1);
            const std::uint32_t id = send(screen, rect, px % cell_.width, py % cell_.height, out);
            Image& image = images_[id];
            image = {rect, band, rect.area()};
            for (int y = rect.y0; y <= rect.y1; ++y) {
                for (int x = rect.x0; x <= rect.x1; ++x) {
                    std::uint32_t& owner = owner_[static_cast<std::size_t>(y) * Screen::width +
                                                  static_cast<std::size_t>(x)];
                    --images_[owner].shown;
                    owner = id;
                }
            }
        }
        for (auto it = images_.begin(); it != images_.end();) {
            if (it->second.shown == 0) {
                delete_image(it->first, out);
                it = images_.erase(it);
            } else {
                ++it;
            }
        }
        return true;
    }

    // Transmits the rectangle at the scale and places it at the cursor,
    // offset within the cell by (x_offset, y_offset) pixels.
    std::uint32_t send(const Screen& screen, const Rect& rect, int x_offset, int y_offset,
                       std::string& out) {
        const std::uint32_t id = next_id_++;
        const int width = (rect.x1 - rect.x0 + 1) * scale_;
        const int height = (rect.y1 - rect.y0 + 1) * scale_;
        rgb_.clear();
        const Palette& palette = screen.palette();
        const Screen::Pixels& pixels = screen.pixels();
        for (int y = rect.y0; y <= rect.y1; ++y) {
            const std::size_t line = rgb_.size();
            for (int x = rect.x0; x <= rect.x1; ++x) {
                const Rgb c = palette[pixels[static_cast<std::size_t>(y) * Screen::width +
                                             static_cast<std::size_t>(x)]];
                for (int i = 0; i < scale_; ++i) {
                    rgb_.insert(rgb_.end(), {c.r, c.g, c.b});
                }
            }
            const std::size_t line_end = rgb_.size();
            for (int i = 1; i < scale_; ++i) {
                rgb_.insert(rgb_.end(), rgb_.begin() + static_cast<std::ptrdiff_t>(line),
                            rgb_.begin() + static_cast<std::ptrdiff_t>(line_end));
            }
        }
        const bool packed = compress_pixels(rgb_, packed_);
        const std::vector<std::uint8_t>& data = packed ? packed_ : rgb_;
        out += "\x1b_Ga=T,f=24,s=";
        append_int(out, width);
        out += ",v=";
        append_int(out, height);
        out += ",i=";
        append_int(out, id);
        if (x_offset != 0) {
            out += ",X=";
            append_int(out, x_offset);
        }
        if (y_offset != 0) {
            out += ",Y=";
            append_int(out, y_offset);
        }
        if (packed) {
            out += ",o=z";
        }
        // Below the text, so that the help's text can show over it; no
        // reply, and the cursor stays: nothing can scroll.
        out += ",z=-2,C=1,q=2";
        for (std::size_t at = 0; at < data.size(); at += chunk_bytes) {
            const std::size_t size = std::min(chunk_bytes, data.size() - at);
            const bool more = at + size < data.size();
            if (at != 0) {
                out += "\x1b_Gq=2";
            }
            out += more ? ",m=1;" : ",m=0;";
            append_base64(out, data.data() + at, size);
            out += "\x1b\\";
        }
        return id;
    }

    static void delete_image(std::uint32_t id, std::string& out) {
        out += "\x1b_Ga=d,d=I,i=";
        append_int(out, id);
        out += ",q=2\x1b\\";
    }

    int scale_;
    std::uint32_t next_id_ = first_id;
    // The images in the terminal by id, and which one shows each pixel.
    std::map<std::uint32_t, Image> images_;
    std::vector<std::uint32_t> owner_;
    std::vector<std::uint8_t> rgb_;
    std::vector<std::uint8_t> packed_;
};

}  // namespace

std::unique_ptr<TerminalRenderer> make_kitty_renderer(const TerminalSize& size) {
    return std::make_unique<KittyRenderer>(size);
}

}  // namespace linesketch::graphics
