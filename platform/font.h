#pragma once

#include <array>
#include <cstdint>

namespace linesketch {

// One 8 x 8 character cell: eight rows, top first; bit 7 of a row is the
// leftmost pixel.
using Glyph = std::array<std::uint8_t, 8>;

inline constexpr int glyph_size = 8;

// The glyph painted for a character code. Codes 32 to 126 have their own
// shapes; every other code paints as a blank cell.
const Glyph& glyph_for(unsigned char code);

}  // namespace linesketch
