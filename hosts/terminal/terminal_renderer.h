#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/palette.h"
#include "platform/screen.h"

namespace linesketch {

// What the terminal told us about itself at start-up.
struct TerminalFeatures {
    bool kitty_graphics = false;  // it answered the kitty graphics query
    bool sixel = false;           // its primary device attributes hold a 4
    bool truecolor = false;       // COLORTERM is truecolor or 24bit
    // The largest sixel image it shows, in pixels, where it says (xterm's
    // graphics size); 0 where it does not.
    int sixel_most_width = 0;
    int sixel_most_height = 0;
};

// The terminal's size: cells from TIOCGWINSZ, and its pixels where it tells
// them (0 when it does not).
struct TerminalSize {
    int columns = 80;
    int rows = 24;
    int pixel_width = 0;
    int pixel_height = 0;
};

// A pixel of the 320 x 200 picture.
struct PicturePixel {
    int x = 0;
    int y = 0;
    friend bool operator==(const PicturePixel&, const PicturePixel&) = default;
};

// A rectangle of the terminal's cells, 0-based.
struct CellRect {
    int left = 0;
    int top = 0;
    int columns = 0;
    int rows = 0;
    friend bool operator==(const CellRect&, const CellRect&) = default;
};

// The picture's pixels a cell shows, from first to last each way.
struct PictureSpan {
    PicturePixel first;
    PicturePixel last;
    friend bool operator==(const PictureSpan&, const PictureSpan&) = default;
};

enum class TerminalMode {
    kitty,    // the picture as a kitty graphics image
    sixel,    // the picture as sixel graphics
    full,     // half blocks, one cell for 1 x 2 pixels: 320 x 100 cells
    half,     // half blocks, each half for 2 x 2 pixels: 160 x 50 cells
    compact,  // the whole screen in what there is, at least 80 x 24 cells
};

// Draws the screen into a terminal. Each render appends to out the bytes
// that bring the terminal from what it showed after the last render to the
// screen as it is now; the first render, and the first after redraw_all,
// draws everything. The picture's top left is the terminal's top left cell.
// Whatever a render writes ends with the SGR reset, never scrolls, and asks
// the terminal for no reply, so the output can go straight to the terminal
// between key reads.
class TerminalRenderer {
  public:
    virtual ~TerminalRenderer() = default;

    // Called when the screen changed since the last render. Appends nothing
    // when the terminal already shows what the screen shows.
    virtual void render(const Screen& screen, std::string& out) = 0;

    // Called after the terminal was resized or cleared.
    virtual void redraw_all() = 0;

    virtual TerminalMode mode() const = 0;

    // The picture's pixel that the cell (0-based) shows at its middle, as
    // this renderer lays the picture out, held to the picture where the
    // cell lies beyond it: where a click on that cell points.
    virtual PicturePixel picture_pixel(int column, int row) const = 0;

    // The picture's pixels that the cell (0-based) shows, held to the
    // picture as picture_pixel is: the pixels a click on the cell may mean.
    virtual PictureSpan picture_span(int column, int row) const = 0;

    // The cells the picture covers, as far as the terminal has them.
    virtual CellRect picture_cells() const = 0;

    // The same for a pixel of the window (0-based), for a terminal that
    // reports the mouse in pixels; nothing where this renderer does not
    // know where its cells' pixels are.
    virtual std::optional<PicturePixel> picture_pixel_at(int /*x*/, int /*y*/) const {
        return std::nullopt;
    }
};

// The best mode the terminal offers at this size: kitty, then sixel, where
// the picture fits the window at scale 1 (with 8 x 16 pixel cells assumed
// when the terminal does not tell its pixels); then full at 320 x 100 cells,
// half at 160 x 50, compact below.
TerminalMode choose_terminal_mode(const TerminalFeatures& features, const TerminalSize& size);

// A renderer for that mode, at that size, in the colours the terminal has.
// Any mode works at any size: what lies outside the terminal is not drawn.
std::unique_ptr<TerminalRenderer> make_terminal_renderer(TerminalMode mode,
                                                         const TerminalFeatures& features,
                                                         const TerminalSize& size);

std::string_view mode_name(TerminalMode mode);

// True where the mode cannot show the screen's text as characters (the
// compact cells in fewer than 40 columns or 2 rows): the terminal then
// shows too_small_notice instead of blocks nobody could read.
bool too_small_for_text(TerminalMode mode, const TerminalSize& size);
inline constexpr std::string_view too_small_notice = "Too small: needs 40 x 2 cells";

// The entry of the xterm 256-colour palette's 6 x 6 x 6 cube and grey ramp
// (16..255) that the text modes use for colour where the terminal has no
// 24-bit colour: the least squared distance in 8-bit RGB, ties to the lower
// index.
int nearest_xterm_colour(Rgb colour);

// The colour of entry 16..255 of the xterm 256-colour palette; those entries
// are the same in every terminal that has them.
Rgb xterm_colour(int index);

}  // namespace linesketch
