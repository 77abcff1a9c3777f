#include "platform/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace linesketch {

std::string number_text(float value) {
    // Single precision holds seven significant digits; whole numbers below
    // that print plainly, anything else in the shortest form of those digits.
    // The status text prints two numbers on every pass, so whole numbers take
    // the quick way.
    char digits[32];
    std::size_t length = 0;
    const double magnitude = std::fabs(static_cast<double>(value));
    if (std::isfinite(magnitude) && magnitude == std::floor(magnitude) && magnitude < 1e7) {
        const auto whole = static_cast<long>(magnitude);
        length = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, whole).ptr -
                                          digits);
    } else {
        length = static_cast<std::size_t>(std::snprintf(digits, sizeof digits, "%.7G", magnitude));
    }
    std::string text(1, std::signbit(value) && value != 0.0F ? '-' : ' ');
    text.append(digits, length);
    text += ' ';
    return text;
}

}  // namespace linesketch
