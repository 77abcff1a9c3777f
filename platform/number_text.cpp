#include "platform/number_text.h"

#include <cmath>
#include <cstdio>

namespace linesketch {

std::string number_text(float value) {
    // Single precision holds seven significant digits; whole numbers below
    // that print plainly, anything else in the shortest form of those digits.
    char digits[32];
    const double magnitude = std::fabs(static_cast<double>(value));
    if (std::isfinite(magnitude) && magnitude == std::floor(magnitude) && magnitude < 1e7) {
        std::snprintf(digits, sizeof digits, "%.0f", magnitude);
    } else {
        std::snprintf(digits, sizeof digits, "%.7G", magnitude);
    }
    std::string text = std::signbit(value) && value != 0.0F ? "-" : " ";
    text += digits;
    text += ' ';
    return text;
}

}  // namespace linesketch
