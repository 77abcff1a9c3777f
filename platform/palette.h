#pragma once

#include <array>
#include <cstdint>

namespace linesketch {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

using Palette = std::array<Rgb, 256>;

// Indices into the default palette that the editor paints with, and that
// the hosts give their place: the cursor, the start point and the segments
// stand out where a renderer must choose among pixels.
inline constexpr int colour_red = 4;
inline constexpr int colour_light_grey = 7;
inline constexpr int colour_dark_grey = 8;     // the grid's dots
inline constexpr int colour_light_blue = 9;    // the start point
inline constexpr int colour_light_green = 10;  // segments
inline constexpr int colour_light_cyan = 11;
inline constexpr int colour_light_red = 12;  // the cursor
inline constexpr int colour_yellow = 14;
inline constexpr int colour_white = 15;

// A colour as one opaque 0xAARRGGBB word, as a host's frame in true colour
// holds it.
constexpr std::uint32_t argb_word(const Rgb& colour) {
    return 0xFF000000U | (std::uint32_t{colour.r} << 16U) | (std::uint32_t{colour.g} << 8U) |
           colour.b;
}

// The palette a VGA card loads when it enters the 320 x 200 x 256 mode: the 16
// text colours, 16 greys, a 24-hue wheel at three intensities and three
// saturations, and 8 blacks. The card's 6-bit levels are scaled to 8 bits.
const Palette& default_palette();

}  // namespace linesketch
