#pragma once

#include "save/segment_table.h"

namespace linesketch {

// Indices into the default palette that the editor paints with.
inline constexpr int colour_red = 4;
inline constexpr int colour_light_grey = 7;
inline constexpr int colour_dark_grey = 8;
inline constexpr int colour_light_blue = 9;
inline constexpr int colour_light_green = 10;
inline constexpr int colour_light_cyan = 11;
inline constexpr int colour_light_red = 12;
inline constexpr int colour_yellow = 14;
inline constexpr int colour_white = 15;

// The grid's pitch and the cursor's step (grid_pitch) are the picture's
// own: save/segment_table.h.

}  // namespace linesketch
