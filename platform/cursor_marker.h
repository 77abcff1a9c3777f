#pragma once

#include <array>
#include <optional>

#include "platform/palette.h"
#include "platform/screen.h"

namespace linesketch {

// The marker a host draws around the cursor, which is a single pixel and
// hard to find among the grid's dots once the picture is enlarged: a
// cross-hair of four arms, two to four pixels from the cursor, so that the
// cursor and the grid's dots five pixels away stay in view. A host draws it
// over what it shows and only where the picture is black, so that no line,
// dot or letter is hidden; the screen itself, and so every screenshot,
// never holds it.
struct MarkerPixel {
    int dx = 0;  // from the cursor, in picture pixels
    int dy = 0;
};

inline constexpr std::array<MarkerPixel, 12> cursor_marker_pixels = {{
    {-4, 0},
    {-3, 0},
    {-2, 0},
    {2, 0},
    {3, 0},
    {4, 0},
    {0, -4},
    {0, -3},
    {0, -2},
    {0, 2},
    {0, 3},
    {0, 4},
}};

// The farthest a marker pixel lies from the cursor, across or down.
inline constexpr int cursor_marker_reach = 4;

// Orange, which stands out on black and on the grid's grey and is none of
// the colours the editor paints with.
inline constexpr Rgb cursor_marker_colour{255, 160, 0};

// A pixel of the screen.
struct ScreenPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// Where the cursor is, as the status line on the top text row says
// ("X:  160   Y:  100"): nothing while that row shows something else (the
// save prompt) or a plot has touched its cells since it was written. A host
// then keeps the marker where it last was.
std::optional<ScreenPoint> cursor_from_status(const Screen& screen);

}  // namespace linesketch
