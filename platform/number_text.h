#pragma once

#include <string>

namespace linesketch {

// The text written for a number, on the screen and in picture files alike: a
// sign position (a space, or "-"), the digits, and one trailing space. Whole
// numbers have no decimal point: 160 gives " 160 ".
std::string number_text(float value);

}  // namespace linesketch
