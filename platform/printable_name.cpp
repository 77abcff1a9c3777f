#include "platform/printable_name.h"

#include <array>
#include <cstdio>

namespace linesketch {
namespace {

void append_escaped(std::string& out, unsigned char byte) {
    std::array<char, 5> hex{};
    std::snprintf(hex.data(), hex.size(), "\\x%02X", byte);
    out += hex.data();
}

// The characters that set the direction of the text after them (embeddings,
// overrides, isolates and marks): a name holding one would show the rest of
// a line, or of a title, reordered.
bool bidirectional_control(unsigned code) {
    return code == 0x061C || code == 0x200E || code == 0x200F ||
           (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

// The length of the valid UTF-8 character at the start of text, or 0 where
// it is escaped byte by byte (not UTF-8, a control, a direction).
std::size_t utf8_length(std::string_view text) {
    const auto first = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    unsigned least = 0;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        least = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        least = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    unsigned code = first & (0x7FU >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0U) != 0x80U) {
            return 0;
        }
        code = (code << 6U) | (next & 0x3FU);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    const bool c1 = code >= 0x80 && code <= 0x9F;
    return code < least || code > 0x10FFFF || surrogate || c1 || bidirectional_control(code)
               ? 0
               : length;
}

}  // namespace

std::string printable_name(std::string_view name) {
    std::string out;
    while (!name.empty()) {
        const auto byte = static_cast<unsigned char>(name[0]);
        std::size_t length = 1;
        if (byte < 0x20 || byte == 0x7F || byte == '\\') {
            if (byte == '\\') {
                out += "\\\\";
            } else {
                append_escaped(out, byte);
            }
        } else if (byte < 0x80) {
            out += name[0];
        } else if ((length = utf8_length(name)) > 0) {
            out += name.substr(0, length);
        } else {
            length = 1;
            append_escaped(out, byte);
        }
        name.remove_prefix(length);
    }
    return out;
}

}  // namespace linesketch
