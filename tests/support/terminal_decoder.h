#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/palette.h"

namespace linesketch::testing {

// A picture in RGB, row by row; painted says which pixels anything drew.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    std::vector<bool> painted;

    RgbImage() = default;
    RgbImage(int w, int h, Rgb fill = {});
    Rgb at(int x, int y) const { return pixels[index(x, y)]; }
    void set(int x, int y, Rgb colour) {
        pixels[index(x, y)] = colour;
        painted[index(x, y)] = true;
    }
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x);
    }
};

struct TerminalCell {
    char32_t code = U' ';
    Rgb foreground;
    Rgb background;
    friend bool operator==(const TerminalCell&, const TerminalCell&) = default;
};

// What a terminal of columns x rows cells shows, cell by cell.
struct TerminalGrid {
    int columns = 0;
    int rows = 0;
    std::vector<TerminalCell> cells;

    // row and column 0-based.
    const TerminalCell& at(int row, int column) const {
        return cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                     static_cast<std::size_t>(column)];
    }
    // The row's characters in UTF-8.
    std::string text(int row) const;
};

// The colours a cell has before anything sets them (xterm's colours 7 and
// 0), and SGR 39 and 49 give back.
inline constexpr Rgb default_foreground = {229, 229, 229};
inline constexpr Rgb default_background = {0, 0, 0};

// A small terminal emulator: a grid of cells and, over it, what graphics
// drew, in pixels of cell_width x cell_height per cell. It knows what the
// renderers and tmux's capture-pane -e write: CUP, CUF, ED 2, EL, SGR (0,
// 38/48 with ;2;r;g;b or ;5;n, also with colons, 39, 49, 30-37, 40-47,
// 90-97, 100-107; bold and the like are taken and ignored), DECAWM, "\n" as
// the next line's first column, "\r", UTF-8 characters, kitty graphics
// commands (a=T, t, p, d; raw or zlib, o=z) and sixel images. The last column waits to wrap as
// in a VT100. Whatever a terminal would do differently from what a renderer
// wants, or would scroll, it notes in problems().
class TerminalEmulator {
  public:
    explicit TerminalEmulator(int columns, int rows, int cell_width = 8, int cell_height = 16);

    void feed(std::string_view bytes);

    const TerminalGrid& grid() const { return grid_; }
    const std::vector<std::string>& problems() const { return problems_; }

    // The graphics over the window's pixels (columns x cell_width by rows x
    // cell_height): the sixel paint, then the kitty placements in the order
    // the protocol stacks them, lower ids below. Black where nothing drew.
    RgbImage picture() const;

    // What the kitty side holds: images stored, and the largest base64
    // chunk one command carried.
    std::size_t kitty_images() const { return kitty_images_.size(); }
    std::size_t largest_kitty_chunk() const { return largest_chunk_; }

    // Each graphic drawn, in order: where (window pixels) and how big.
    struct Drawn {
        char kind = 'k';  // 'k' for kitty, 's' for sixel
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;  // for sixel, the raster attributes' height
    };
    const std::vector<Drawn>& drawn() const { return drawn_; }

  private:
    struct KittyImage {
        RgbImage image;
        bool placed = false;
        int x = 0;
        int y = 0;
    };

    void problem(std::string what);
    void put(char32_t code);
    void line_feed();
    void csi(std::string_view params, char final);
    void sgr(std::string_view params);
    void apc(std::string_view body);
    void dcs(std::string_view body);
    void kitty_command(const std::map<std::string, std::string>& keys, std::string_view payload);

    TerminalGrid grid_;
    int cell_width_;
    int cell_height_;
    int row_ = 0;
    int column_ = 0;
    bool wrap_pending_ = false;
    bool autowrap_ = true;
    Rgb foreground_ = default_foreground;
    Rgb background_ = default_background;
    std::string pending_;  // bytes of a sequence or character cut by the end of a feed
    RgbImage sixel_paint_;
    std::map<std::uint32_t, KittyImage> kitty_images_;
    // A kitty transmission whose chunks are still coming.
    std::map<std::string, std::string> kitty_keys_;
    std::string kitty_payload_;
    bool kitty_more_ = false;
    std::size_t largest_chunk_ = 0;
    std::vector<Drawn> drawn_;
    std::vector<std::string> problems_;
};

// The cells that bytes draw on a terminal of that size, as from tmux's
// capture-pane -p -e.
TerminalGrid decode_cells(std::string_view bytes, int columns, int rows);

// Each cell as its two halves, columns x 2 rows pixels: an upper half block
// is its foreground over its background; any other character, ink being no
// pixel, its background twice.
RgbImage cells_to_halves(const TerminalGrid& grid);

// The halves enlarged to the screen: each half as half_width x half_height
// pixels (1 x 1 for full, 2 x 2 for half).
RgbImage cells_to_pixels(const TerminalGrid& grid, int half_width, int half_height);

// A sixel image from its DCS body (what comes after ESC P and before ESC \),
// painted only where the data paints. raster_width and raster_height are its
// raster attributes, 0 where it has none.
struct SixelImage {
    RgbImage image;
    int raster_width = 0;
    int raster_height = 0;
    int sixel_rows = 0;  // how many 6-pixel rows the data goes through
};
SixelImage decode_sixel(std::string_view body, std::vector<std::string>& problems);

// A kitty image from its control keys and base64 payload (all chunks
// joined): f=24 or f=32 with s and v.
RgbImage decode_kitty(const std::map<std::string, std::string>& keys, std::string_view payload,
                      std::vector<std::string>& problems);

}  // namespace linesketch::testing
