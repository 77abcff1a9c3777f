#include "platform/palette.h"

#include <cstddef>

namespace linesketch {
namespace {

constexpr std::uint8_t scale_6_to_8(int level) {
    return static_cast<std::uint8_t>((level * 255 + 31) / 63);
}

constexpr Rgb rgb6(int r, int g, int b) {
    return {scale_6_to_8(r), scale_6_to_8(g), scale_6_to_8(b)};
}

// Which of a group's five levels each of the 24 hues takes for red, green and
// blue: blue to magenta to red to yellow to green to cyan and back to blue.
constexpr std::array<std::array<int, 3>, 24> hue_steps = {{
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
}};

// The nine groups of the wheel: high, medium and low intensity, each at high,
// medium and low saturation. Level 0 is the floor of the group, level 4 its peak.
constexpr std::array<std::array<int, 5>, 9> wheel_levels = {{
    {0, 16, 31, 47, 63},
    {31, 39, 47, 55, 63},
    {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},
    {14, 17, 21, 24, 28},
    {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},
    {8, 10, 12, 14, 16},
    {11, 12, 13, 15, 16},
}};

constexpr std::array<int, 16> grey_levels = {0,  5,  8,  11, 14, 17, 20, 24,
                                             28, 32, 36, 40, 45, 50, 56, 63};

constexpr Palette make_default_palette() {
    Palette palette{};
    constexpr std::array<Rgb, 16> text_colours = {
        rgb6(0, 0, 0),    rgb6(0, 0, 42),   rgb6(0, 42, 0),   rgb6(0, 42, 42),
        rgb6(42, 0, 0),   rgb6(42, 0, 42),  rgb6(42, 21, 0),  rgb6(42, 42, 42),
        rgb6(21, 21, 21), rgb6(21, 21, 63), rgb6(21, 63, 21), rgb6(21, 63, 63),
        rgb6(63, 21, 21), rgb6(63, 21, 63), rgb6(63, 63, 21), rgb6(63, 63, 63),
    };
    std::size_t index = 0;
    for (const Rgb& colour : text_colours) {
        palette[index++] = colour;
    }
    for (const int level : grey_levels) {
        palette[index++] = rgb6(level, level, level);
    }
    for (const auto& levels : wheel_levels) {
        for (const auto& step : hue_steps) {
            palette[index++] = rgb6(levels[step[0]], levels[step[1]], levels[step[2]]);
        }
    }
    // The last eight entries stay black.
    return palette;
}

constexpr Palette palette_table = make_default_palette();

}  // namespace

const Palette& default_palette() {
    return palette_table;
}

}  // namespace linesketch
