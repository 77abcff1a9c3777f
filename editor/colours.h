#pragma once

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

// The picture file's own colour: the one each LINE statement draws in.
inline constexpr int colour_light_magenta = 13;

// Grid pitch and cursor step alike, in pixels.
inline constexpr float grid_pitch = 5;

}  // namespace linesketch
