#include "platform/cursor_marker.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace linesketch {
namespace {

// Reads "LABEL" and a whole number from text after any spaces, into value;
// false when text does not begin so.
bool read_field(std::string_view& text, std::string_view label, int& value) {
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    if (!text.starts_with(label)) {
        return false;
    }
    text.remove_prefix(label.size());
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    std::size_t digits = 0;
    value = 0;
    // The cursor's coordinates have at most three digits.
    while (digits < text.size() && digits < 3 && text[digits] >= '0' && text[digits] <= '9') {
        value = value * 10 + (text[digits] - '0');
        ++digits;
    }
    const bool ends = digits == text.size() || text[digits] == ' ';
    text.remove_prefix(digits);
    return digits > 0 && ends;
}

}  // namespace

std::optional<ScreenPoint> cursor_from_status(const Screen& screen) {
    // "X: " and "  Y: ", each number with its sign's place and a space
    // after it: 18 columns hold the widest.
    constexpr int columns = 18;
    std::string row;
    for (int column = 1; column <= columns; ++column) {
        const auto cell = screen.text_cell(1, column);
        if (!cell) {
            return std::nullopt;
        }
        row += cell->code;
    }
    std::string_view text = row;
    ScreenPoint at;
    if (!read_field(text, "X:", at.x) || !read_field(text, "Y:", at.y) || at.x >= Screen::width ||
        at.y >= Screen::height) {
        return std::nullopt;
    }
    return at;
}

}  // namespace linesketch
