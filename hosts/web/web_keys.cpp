#include "hosts/web/web_keys.h"

#include <array>
#include <optional>
#include <utility>

namespace linesketch {
namespace {

// The keys without a character code that the PC keyboard gives scan codes,
// by the browser's names for them. The keypad's keys have these names too
// while NumLock is off, and type digits while it is on.
std::optional<char> named_scan_code(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, char>, 10> names{{
        {"ArrowUp", scan_up},
        {"ArrowLeft", scan_left},
        {"ArrowRight", scan_right},
        {"ArrowDown", scan_down},
        {"Home", scan_home},
        {"PageUp", scan_page_up},
        {"End", scan_end},
        {"PageDown", scan_page_down},
        {"Insert", scan_insert},
        {"Delete", scan_delete},
    }};
    for (const auto& [name, scan] : names) {
        if (name == key) {
            return scan;
        }
    }
    return std::nullopt;
}

std::optional<char> named_char_code(std::string_view key) {
    if (key == "Escape") {
        return key_escape;
    }
    if (key == "Enter") {
        return key_enter;
    }
    if (key == "Backspace") {
        return key_backspace;
    }
    if (key == "Tab") {
        return key_tab;
    }
    return std::nullopt;
}

// The character a key's place stands for on a US keyboard, the layout the PC
// scan codes are named after: "KeyQ" is q, "Digit1" is 1.
std::optional<unsigned char> place_character(std::string_view code) {
    if (code.size() == 4 && code.starts_with("Key")) {
        return static_cast<unsigned char>(code[3] - 'A' + 'a');
    }
    if (code.size() == 6 && code.starts_with("Digit")) {
        return static_cast<unsigned char>(code[5]);
    }
    if (code == "Minus") {
        return '-';
    }
    if (code == "Equal") {
        return '=';
    }
    if (code == "Space") {
        return ' ';
    }
    return std::nullopt;
}

// The letter a Ctrl combination names: the one the layout types, as the
// browser's own shortcuts go, or the key's place where the layout types no
// Latin letter.
std::optional<unsigned char> shortcut_letter(const BrowserKey& event) {
    if (event.key.size() == 1) {
        const auto c = static_cast<unsigned char>(event.key[0]);
        if (c >= 'a' && c <= 'z') {
            return c;
        }
        if (c >= 'A' && c <= 'Z') {
            return static_cast<unsigned char>(c - 'A' + 'a');
        }
    }
    const auto place = place_character(event.code);
    if (place && *place >= 'a' && *place <= 'z') {
        return place;
    }
    return std::nullopt;
}

PageKey editor_key(KeyText key) {
    return {PageKey::Kind::key, std::move(key)};
}

}  // namespace

PageKey translate_browser_key(const BrowserKey& event) {
    if (event.ctrl && event.code == "Pause") {
        return {PageKey::Kind::break_key, {}};
    }
    // Ctrl with Alt is how some systems report AltGr, which types characters.
    const bool alt_graph = event.ctrl && event.alt;
    if (event.ctrl && !alt_graph && !event.meta && event.code == "KeyS") {
        return editor_key(char_key(19));
    }
    if (event.ctrl && !alt_graph && !event.meta) {
        const auto letter = shortcut_letter(event);
        if (letter == 'z') {
            return {event.shift ? PageKey::Kind::redo : PageKey::Kind::undo, {}};
        }
        if (letter == 'y' && !event.shift) {
            return {PageKey::Kind::redo, {}};
        }
    }
    if ((event.ctrl || event.meta) && !alt_graph) {
        return {};
    }
    if (event.shift && event.key == "Tab") {
        return {};
    }
    if (event.alt && !alt_graph) {
        // By the key's place, as the scan code is, whatever the layout types.
        if (const auto place = place_character(event.code)) {
            if (*place == 'u') {
                return {PageKey::Kind::undo, {}};
            }
            if (*place == 'e') {
                return {PageKey::Kind::redo, {}};
            }
            if (const auto scan = alt_scan_code(*place)) {
                return editor_key(extended_key(*scan));
            }
        }
        return {};
    }
    if (event.key.size() == 1) {
        const auto c = static_cast<unsigned char>(event.key[0]);
        if (c >= 32 && c <= 126) {
            return editor_key(char_key(static_cast<char>(c)));
        }
        return {};
    }
    if (const auto code = named_char_code(event.key)) {
        return editor_key(char_key(*code));
    }
    if (const auto scan = named_scan_code(event.key)) {
        return editor_key(extended_key(*scan));
    }
    return {};
}

}  // namespace linesketch
