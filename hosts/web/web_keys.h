#pragma once

#include <string_view>

#include "platform/key_text.h"

namespace linesketch {

// The parts of a browser's keydown event that say which key it was: `key` is
// what the user's layout types ("a", "A", "ArrowUp", "Enter"), `code` the
// key's place on the keyboard ("KeyA", "Pause").
struct BrowserKey {
    std::string_view key;
    std::string_view code;
    bool ctrl = false;
    bool alt = false;
    bool meta = false;
    bool shift = false;
};

// What one keydown means to the program.
struct PageKey {
    enum class Kind {
        browser,    // not ours: the browser does with it what it always does
        key,        // a key for the editor's queue; the browser's action is stopped
        break_key,  // Ctrl+Pause
        undo,       // the page's own: taken back, as the Undo button does
        redo,
    };
    Kind kind = Kind::browser;
    KeyText key;
    friend bool operator==(const PageKey&, const PageKey&) = default;
};

// Turns a keydown into the PC keyboard's key text as the window does:
// printable characters as the layout types them, Enter, Backspace, Tab and
// Esc as their codes, the arrows and the other keys without a character code
// as NUL and the scan code, left Alt with a letter, digit, -, = or Space as
// NUL and that key's scan code. The page keeps its browser: Ctrl and Meta
// combinations (copy, reload, new tab), the function keys and Shift+Tab (to
// the page's buttons) are left to it. Ctrl+Pause is Ctrl+Break, and Ctrl+S
// gives its control code as in the window, since the browser's "save page"
// would only get in the way of a drawing saved with S. Ctrl+Z and Alt+U are
// undo, Ctrl+Y, Ctrl+Shift+Z and Alt+E redo: none of them reaches the editor
// as a key.
PageKey translate_browser_key(const BrowserKey& event);

}  // namespace linesketch
