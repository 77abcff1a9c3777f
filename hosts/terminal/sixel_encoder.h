#pragma once

#include <cstdint>
#include <string>

#include "platform/palette.h"

namespace linesketch {

// Appends one sixel image, width x height pixels, each a palette index or -1
// for a pixel the image leaves as it is. The colour registers are the
// palette indices and hold the palette's colours in whole percent, rounded
// to nearest, only those the image uses. Each sixel row first fills every
// pixel it paints in its most common colour, then paints the others over
// it, each run of four or more equal sixels as one repeat.
void append_sixel(std::string& out, const std::int16_t* pixels, int width, int height,
                  const Palette& palette);

// A colour level 0..255 as the sixel percentage that stands for it.
int sixel_percent(std::uint8_t level);

}  // namespace linesketch
