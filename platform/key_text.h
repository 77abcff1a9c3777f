#pragma once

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

}  // namespace linesketch
