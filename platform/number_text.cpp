#include "platform/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace linesketch {

std::string_view number_text(float value, NumberBuffer& buffer) {
    // Single precision holds seven significant digits; whole numbers below
    // that print plainly, anything else in the shortest form of those digits.
    // The status text prints two numbers on every pass, so whole numbers take
    // the quick way.
    char* const start = buffer.data();
    char* const end = start + buffer.size();
    start[0] = std::signbit(value) && value != 0.0F ? '-' : ' ';
    char* digits = start + 1;
    const double magnitude = std::fabs(static_cast<double>(value));
    // Also false for NaN and infinity. A whole number is told by its cast,
    // not by std::floor, which is a call into the maths library.
    if (magnitude < 1e7 && static_cast<double>(static_cast<long>(magnitude)) == magnitude) {
        digits = std::to_chars(digits, end - 1, static_cast<long>(magnitude)).ptr;
    } else {
        const int written =
            std::snprintf(digits, static_cast<std::size_t>(end - 1 - digits), "%.7G", magnitude);
        digits += written > 0 ? written : 0;
    }
    *digits++ = ' ';
    return {start, static_cast<std::size_t>(digits - start)};
}

std::string number_text(float value) {
    NumberBuffer buffer;
    return std::string(number_text(value, buffer));
}

}  // namespace linesketch
