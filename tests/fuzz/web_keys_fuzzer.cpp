// Turns random keydown events (any key and code names, the browser's own and
// arbitrary bytes, with any modifiers) into the page's keys, and holds each
// to the rules a user relies on: only a PC key reaches the editor, the
// browser keeps its own shortcuts, Ctrl+Pause alone breaks, Alt goes by the
// key's place and Shift changes only what it names. Anything else aborts.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "hosts/web/web_keys.h"

namespace {

using linesketch::BrowserKey;
using linesketch::PageKey;
using linesketch::translate_browser_key;
using linesketch::fuzzing::Choices;
using linesketch::fuzzing::fail;

constexpr std::array<std::string_view, 44> key_names = {
    "a",
    "A",
    "z",
    "Z",
    "y",
    "Y",
    "s",
    "u",
    "e",
    "E",
    " ",
    "0",
    "9",
    "-",
    "=",
    "~",
    "\xC3\xA9",
    "ArrowUp",
    "ArrowLeft",
    "ArrowRight",
    "ArrowDown",
    "Home",
    "PageUp",
    "End",
    "PageDown",
    "Insert",
    "Delete",
    "Escape",
    "Enter",
    "Backspace",
    "Tab",
    "F1",
    "F5",
    "F12",
    "Pause",
    "Dead",
    "Unidentified",
    "Shift",
    "Control",
    "Alt",
    "Meta",
    "AltGraph",
    "\x7F",
    "",
};

constexpr std::array<std::string_view, 20> code_names = {
    "KeyA",  "KeyE",  "KeyS",  "KeyU",  "KeyY",    "KeyZ",    "KeyQ",  "Digit0", "Digit1", "Digit9",
    "Minus", "Equal", "Space", "Pause", "ArrowUp", "Numpad7", "Enter", "Tab",    "F1",     "",
};

// A name from the list, or one made of the input's bytes: places such as
// "Key" with any byte after it, or anything at all.
std::string name(Choices& choices, const auto& names) {
    const unsigned pick = choices.byte();
    if (pick < names.size() * 4) {
        return std::string(names[pick % names.size()]);
    }
    if (pick < 240) {
        static constexpr std::array<std::string_view, 3> stems = {"Key", "Digit", "F"};
        return std::string(stems[pick % 3]) + choices.text(2);
    }
    return choices.text(12);
}

bool is_function_key(std::string_view key) {
    return key.size() >= 2 && key[0] == 'F' && key[1] >= '1' && key[1] <= '9';
}

// The one key text of a key for the editor: a character the PC keyboard
// types (a printable one, Backspace, Tab, Enter, Esc, Ctrl+S), or NUL and a
// scan code.
bool is_pc_key(const std::string& key) {
    if (key.size() == 1) {
        const auto c = static_cast<unsigned char>(key[0]);
        return (c >= 32 && c <= 126) || c == 8 || c == 9 || c == 13 || c == 19 || c == 27;
    }
    return key.size() == 2 && key[0] == '\0' && key[1] != '\0';
}

bool is_letter_key(const BrowserKey& event, char lower) {
    const char upper = static_cast<char>(lower - 'a' + 'A');
    return event.key == std::string_view(&lower, 1) || event.key == std::string_view(&upper, 1) ||
           event.code == std::string("Key") + upper;
}

// A key's place as browsers name it: "KeyA" to "KeyZ", "Digit0" to
// "Digit9", or any name of another form. No browser sends "Key1" or
// "Digitx", which the page need not tell from the real ones.
bool is_real_code(std::string_view code) {
    if (code.starts_with("Key")) {
        return code.size() == 4 && code[3] >= 'A' && code[3] <= 'Z';
    }
    if (code.starts_with("Digit")) {
        return code.size() == 6 && code[5] >= '0' && code[5] <= '9';
    }
    return true;
}

void check(const BrowserKey& event) {
    const PageKey got = translate_browser_key(event);
    const bool alt_graph = event.ctrl && event.alt;
    if ((got.kind == PageKey::Kind::key) != !got.key.empty()) {
        fail("a key text on what is no key for the editor, or none on a key");
    }
    if (got.kind == PageKey::Kind::key && !is_pc_key(got.key)) {
        fail("a key text the PC keyboard cannot type");
    }
    if ((got.kind == PageKey::Kind::break_key) != (event.ctrl && event.code == "Pause")) {
        fail("a break that is not Ctrl+Pause, or Ctrl+Pause that is no break");
    }
    if ((got.kind == PageKey::Kind::undo || got.kind == PageKey::Kind::redo) &&
        is_real_code(event.code)) {
        const bool ctrl_shortcut = event.ctrl && !alt_graph && !event.meta &&
                                   (is_letter_key(event, 'z') || is_letter_key(event, 'y'));
        const bool alt_shortcut = event.alt && !alt_graph && !event.meta && !event.ctrl &&
                                  (event.code == "KeyU" || event.code == "KeyE");
        if (!ctrl_shortcut && !alt_shortcut) {
            fail("undo or redo from a key that is neither Ctrl+Z, Ctrl+Y, Alt+U nor Alt+E");
        }
    }
    if (got.kind == PageKey::Kind::key && got.key.size() == 1 && got.key[0] == 19 &&
        !(event.ctrl && event.code == "KeyS")) {
        fail("Ctrl+S's code from another key");
    }
    if (event.ctrl && event.code == "Pause") {
        return;
    }
    // Meta and Ctrl combinations stay the browser's, but for the few the
    // page takes; Ctrl with Alt is AltGr, which types.
    if (event.meta && !alt_graph && got.kind != PageKey::Kind::browser) {
        fail("a Meta combination taken from the browser");
    }
    if (event.ctrl && !alt_graph && got.kind == PageKey::Kind::key && got.key != "\x13") {
        fail("a Ctrl combination other than Ctrl+S reaches the editor");
    }
    const bool plain = !event.ctrl && !event.alt && !event.meta;
    if (plain && is_function_key(event.key) && got.kind != PageKey::Kind::browser) {
        fail("a function key taken from the browser");
    }
    if (plain && event.key.size() == 1) {
        const auto c = static_cast<unsigned char>(event.key[0]);
        const PageKey want = c >= 32 && c <= 126
                                 ? PageKey{PageKey::Kind::key, std::string(1, static_cast<char>(c))}
                                 : PageKey{};
        if (got != want) {
            fail("a character typed is not that character, or a control byte reached the editor");
        }
    }
    // Without modifiers only what the layout types counts, not the place.
    if (plain) {
        BrowserKey elsewhere = event;
        elsewhere.code = event.code == "KeyQ" ? "Digit5" : "KeyQ";
        if (translate_browser_key(elsewhere) != got) {
            fail("a key without modifiers depends on its place");
        }
    }
    // With left Alt only the place counts, never what the layout types.
    if (event.alt && !event.ctrl && !event.meta && !(event.shift && event.key == "Tab")) {
        if (got.kind == PageKey::Kind::key && got.key.size() == 1) {
            fail("Alt with a key types a character");
        }
        BrowserKey other_layout = event;
        other_layout.key = event.key == "q" ? "w" : "q";
        if (translate_browser_key(other_layout) != got) {
            fail("an Alt combination depends on what the layout types");
        }
    }
    // Shift changes only Shift+Tab and Ctrl's undo and redo: what it types
    // is already in the key's name.
    if (event.key != "Tab" && !event.ctrl) {
        BrowserKey shifted = event;
        shifted.shift = !event.shift;
        if (translate_browser_key(shifted) != got) {
            fail("Shift changes a key other than Tab and Ctrl+Z or Ctrl+Y");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Choices choices(data, size);
    for (int i = 0; i < 256 && !choices.done(); ++i) {
        const unsigned modifiers = choices.byte();
        const std::string key = name(choices, key_names);
        const std::string code = name(choices, code_names);
        check({key, code, (modifiers & 1) != 0, (modifiers & 2) != 0, (modifiers & 4) != 0,
               (modifiers & 8) != 0});
    }
    return 0;
}
