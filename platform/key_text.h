#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace linesketch {

// The text of one keyboard poll: empty, one character, or NUL followed by the
// key's PC scan code for keys that have no character code.
using KeyText = std::string;

// Character codes the editor and the prompt test for.
inline constexpr char key_backspace = 8;
inline constexpr char key_tab = 9;
inline constexpr char key_enter = 13;
inline constexpr char key_escape = 27;

// PC scan codes of the keys without a character code that the editor uses.
inline constexpr char scan_up = 'H';
inline constexpr char scan_left = 'K';
inline constexpr char scan_right = 'M';
inline constexpr char scan_down = 'P';

// The other keys without a character code that the hosts read, which the
// editor and the prompt ignore.
inline constexpr char scan_home = 0x47;
inline constexpr char scan_page_up = 0x49;
inline constexpr char scan_end = 0x4F;
inline constexpr char scan_page_down = 0x51;
inline constexpr char scan_insert = 0x52;
inline constexpr char scan_delete = 0x53;
inline constexpr char scan_f1 = 0x3B;  // F1 to F10 follow on
inline constexpr char scan_f11 = static_cast<char>(0x85);
inline constexpr char scan_f12 = static_cast<char>(0x86);

inline KeyText char_key(char c) {
    return KeyText(1, c);
}

inline KeyText extended_key(char scan_code) {
    return KeyText{'\0', scan_code};
}

// True when the poll's text is exactly that one character.
inline bool is_char_key(std::string_view key, char c) {
    return key.size() == 1 && key[0] == c;
}

// True when the poll's text is exactly NUL followed by that scan code.
inline bool is_extended_key(std::string_view key, char scan_code) {
    return key.size() == 2 && key[0] == '\0' && key[1] == scan_code;
}

// Alt with a letter (either case), a digit of the top row, minus, equals or
// Space has no character code on a PC keyboard: it gives NUL and the key's
// scan code, which the editor and the prompt ignore. Nothing for other keys.
inline std::optional<char> alt_scan_code(unsigned char byte) {
    // The letters' scan codes by position on the keyboard, a to z.
    static constexpr char letters[] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                       0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                       0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (byte >= 'a' && byte <= 'z') {
        return letters[byte - 'a'];
    }
    if (byte >= 'A' && byte <= 'Z') {
        return letters[byte - 'A'];
    }
    // Alt+1 to Alt+9 are 0x78 to 0x80, Alt+0 is 0x81.
    if (byte >= '1' && byte <= '9') {
        return static_cast<char>(0x78 + (byte - '1'));
    }
    switch (byte) {
        case '0':
            return static_cast<char>(0x81);
        case '-':
            return static_cast<char>(0x82);
        case '=':
            return static_cast<char>(0x83);
        case ' ':
            return 0x39;
        default:
            return std::nullopt;
    }
}

}  // namespace linesketch
