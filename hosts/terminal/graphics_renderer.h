#pragma once

// The graphics renderers (kitty and sixel) and what they share: the
// window's cells in pixels, the scales they draw at, where the screen
// changed, and the frame logic of both.

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "hosts/terminal/screen_changes.h"
#include "hosts/terminal/terminal_renderer.h"
#include "hosts/terminal/terminal_sequences.h"
#include "platform/screen.h"

namespace linesketch::graphics {

using sequences::append_cursor_position;
using sequences::append_int;

// One cell's size in pixels, where the terminal tells its pixels.
struct CellPixels {
    int width = 0;
    int height = 0;
    bool known() const { return width > 0 && height > 0; }
};
CellPixels cell_pixels(const TerminalSize& size);
// The terminal's cell, or 8 x 16 pixels where it does not tell.
CellPixels cell_or_assumed(const TerminalSize& size);

// The largest scale a graphics mode draws at, whatever size the terminal
// tells: one whole kitty frame is then at most 1280 x 800 pixels, under
// 4 MiB of base64, and a terminal that tells an absurd size cannot make a
// frame of gigabytes.
inline constexpr int max_graphics_scale = 4;

// The largest whole scale at which the picture fits the window, up to
// max_graphics_scale: all of it for kitty, whose images leave the cursor
// where it was; all but the last row for sixel, whose images move the
// cursor below them, and with the height padded to whole sixel rows. 0
// where even scale 1 does not fit; cells of 8 x 16 pixels where the
// terminal does not tell. A sixel image is also no larger than the largest
// the terminal says it shows.
int kitty_fit(const TerminalSize& size);
int sixel_fit(const TerminalSize& size, const TerminalFeatures& features);

// The height of a sixel image of that many pixel rows: whole sixel rows.
inline int sixel_rows_padded(int height) {
    return (height + 5) / 6 * 6;
}

// The frame logic of both graphics renderers: the whole picture first and
// after redraw_all, then only the changes, where the cell size lets them be
// placed within the picture; without it each change sends the picture whole.
class GraphicsRenderer : public TerminalRenderer {
  public:
    void render(const Screen& screen, std::string& out) final {
        const std::size_t start = out.size();
        if (!drawn_) {
            draw_first(screen, out);
        } else if (find_changes(shown_, screen.pixels(), changes_)) {
            if (!cell_.known() || !draw_changes(screen, out)) {
                draw_whole(screen, out);
            }
        }
        shown_ = screen.pixels();
        drawn_ = true;
        if (out.size() != start) {
            out += sequences::sgr_reset;
        }
    }

    void redraw_all() final { drawn_ = false; }

  protected:
    explicit GraphicsRenderer(const TerminalSize& size)
        : cell_(cell_pixels(size)), columns_(size.columns), rows_(size.rows) {}

    // The first frame, and the first after redraw_all.
    virtual void draw_first(const Screen& screen, std::string& out) { draw_whole(screen, out); }
    virtual void draw_whole(const Screen& screen, std::string& out) = 0;
    // The pixels that changed (changes()) drawn over what is shown; false
    // when the whole picture costs less.
    virtual bool draw_changes(const Screen& screen, std::string& out) = 0;

    const Changes& changes() const { return changes_; }

    // The middle of the cell, in the picture drawn from the top left at the
    // scale, with cells of the terminal's size or the assumed size.
    PicturePixel graphics_pixel(int column, int row, int scale) const;
    // A window pixel in that picture, where the cell's size is known.
    std::optional<PicturePixel> graphics_pixel_at(int x, int y, int scale) const;
    PictureSpan graphics_span(int column, int row, int scale) const;
    // The cells the picture at the scale covers, cut to the terminal's.
    CellRect graphics_cells(int scale) const;

    CellPixels cell_;

  private:
    int columns_;
    int rows_;
    bool drawn_ = false;
    Screen::Pixels shown_{};
    Changes changes_{};
};

std::unique_ptr<TerminalRenderer> make_kitty_renderer(const TerminalSize& size);
std::unique_ptr<TerminalRenderer> make_sixel_renderer(const TerminalSize& size,
                                                      const TerminalFeatures& features);

}  // namespace linesketch::graphics
