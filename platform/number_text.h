#pragma once

#include <array>
#include <string>
#include <string_view>

namespace linesketch {

// The text written for a number, on the screen and in picture files alike: a
// sign position (a space, or "-"), the digits, and one trailing space. Whole
// numbers have no decimal point: 160 gives " 160 ".
std::string number_text(float value);

// The same text in a buffer of the caller's, for the status line, which
// writes two numbers on every pass: no allocation.
using NumberBuffer = std::array<char, 32>;
std::string_view number_text(float value, NumberBuffer& buffer);

}  // namespace linesketch
