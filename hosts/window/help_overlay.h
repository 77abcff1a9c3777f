#pragma once

#include <cstdint>
#include <span>

namespace linesketch {

// The window's help on F1, drawn over the picture in the host's own frame
// (320 x 200 pixels as 0xAARRGGBB, the picture already in it): the picture
// darkened, and the keys' help in the program's own font in a box at the
// centre, with the drawings earlier sessions kept (kept_help_lines) under
// the keys. The editor's screen never sees it.
void draw_help_overlay(std::span<std::uint32_t> frame);

// The colours the help's text is drawn in, for reading it back.
inline constexpr std::uint32_t help_heading_colour = 0xFF55FFFFU;
inline constexpr std::uint32_t help_keys_colour = 0xFFFFFF55U;
inline constexpr std::uint32_t help_action_colour = 0xFFFFFFFFU;
inline constexpr std::uint32_t help_box_colour = 0xFF101030U;
inline constexpr std::uint32_t help_border_colour = 0xFF5555FFU;

}  // namespace linesketch
