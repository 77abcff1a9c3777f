#include "hosts/window/sdl_keys.h"

#include <array>
#include <optional>

namespace linesketch {
namespace {

// The modifiers a key's meaning asks for.
enum class Held : std::uint8_t {
    anything,
    control,        // Ctrl, whatever else is held
    control_alone,  // Ctrl without Alt
    control_shift,  // Ctrl and Shift without Alt
    alt,            // either Alt
    // The left Alt without Ctrl: the right one is left alone, since many
    // layouts type characters with it (AltGr).
    left_alt_alone,
};

bool holds(Held held, Uint16 mod) {
    const bool control = (mod & KMOD_CTRL) != 0;
    const bool alt = (mod & KMOD_ALT) != 0;
    switch (held) {
        case Held::anything:
            return true;
        case Held::control:
            return control;
        case Held::control_alone:
            return control && !alt;
        case Held::control_shift:
            return control && !alt && (mod & KMOD_SHIFT) != 0;
        case Held::alt:
            return alt;
        case Held::left_alt_alone:
            return (mod & KMOD_LALT) != 0 && !control;
    }
    return false;
}

// A key that means something other than a key text: the window's own, or
// undo, redo and reopen. The first that matches is taken.
struct WindowKey {
    SDL_Keycode key;
    Held held;
    WindowInput::Kind kind;
    HostAction::Kind action = HostAction::Kind::undo;  // for WindowInput::Kind::action
    bool once = false;                                 // held down, it does nothing again
};

constexpr auto undo = HostAction::Kind::undo;
constexpr auto redo = HostAction::Kind::redo;
constexpr auto reopen = HostAction::Kind::reopen;
using enum WindowInput::Kind;

constexpr std::array window_keys = {
    WindowKey{SDLK_PAUSE, Held::control, break_key},
    WindowKey{SDLK_c, Held::control_alone, break_key},
    WindowKey{.key = SDLK_RETURN, .held = Held::alt, .kind = toggle_fullscreen, .once = true},
    WindowKey{.key = SDLK_KP_ENTER, .held = Held::alt, .kind = toggle_fullscreen, .once = true},
    WindowKey{.key = SDLK_F12, .held = Held::anything, .kind = screenshot, .once = true},
    // Held down, it would open and close the help over and over.
    WindowKey{.key = SDLK_F1, .held = Held::anything, .kind = help, .once = true},
    // Held down, it would open one kept drawing after another.
    WindowKey{
        .key = SDLK_F3, .held = Held::anything, .kind = action, .action = reopen, .once = true},
    // Undo and redo as other programs have them, and on Alt for every host.
    WindowKey{SDLK_z, Held::control_shift, action, redo},
    WindowKey{SDLK_z, Held::control_alone, action, undo},
    WindowKey{SDLK_y, Held::control_alone, action, redo},
    WindowKey{SDLK_u, Held::left_alt_alone, action, undo},
    WindowKey{SDLK_e, Held::left_alt_alone, action, redo},
};

// A key and the code it gives: a character, or a PC scan code.
struct KeyCode {
    SDL_Keycode key;
    char code;
};

// The keys whose character comes from no text event.
constexpr std::array character_keys = {
    KeyCode{SDLK_ESCAPE, key_escape},  KeyCode{SDLK_RETURN, key_enter},
    KeyCode{SDLK_KP_ENTER, key_enter}, KeyCode{SDLK_BACKSPACE, key_backspace},
    KeyCode{SDLK_TAB, key_tab},
};

// The PC scan codes of the keys that have no character code.
constexpr std::array scan_keys = {
    KeyCode{SDLK_F1, scan_f1},
    KeyCode{SDLK_F2, scan_f1 + 1},
    KeyCode{SDLK_F3, scan_f1 + 2},
    KeyCode{SDLK_F4, scan_f1 + 3},
    KeyCode{SDLK_F5, scan_f1 + 4},
    KeyCode{SDLK_F6, scan_f1 + 5},
    KeyCode{SDLK_F7, scan_f1 + 6},
    KeyCode{SDLK_F8, scan_f1 + 7},
    KeyCode{SDLK_F9, scan_f1 + 8},
    KeyCode{SDLK_F10, scan_f1 + 9},
    KeyCode{SDLK_F11, scan_f11},
    KeyCode{SDLK_HOME, scan_home},
    KeyCode{SDLK_UP, scan_up},
    KeyCode{SDLK_PAGEUP, scan_page_up},
    KeyCode{SDLK_LEFT, scan_left},
    KeyCode{SDLK_RIGHT, scan_right},
    KeyCode{SDLK_END, scan_end},
    KeyCode{SDLK_DOWN, scan_down},
    KeyCode{SDLK_PAGEDOWN, scan_page_down},
    KeyCode{SDLK_INSERT, scan_insert},
    KeyCode{SDLK_DELETE, scan_delete},
};

// The scan codes the keypad gives with NumLock off; with NumLock on, it
// types digits through text events instead.
constexpr std::array keypad_keys = {
    KeyCode{SDLK_KP_7, scan_home},    KeyCode{SDLK_KP_8, scan_up},
    KeyCode{SDLK_KP_9, scan_page_up}, KeyCode{SDLK_KP_4, scan_left},
    KeyCode{SDLK_KP_6, scan_right},   KeyCode{SDLK_KP_1, scan_end},
    KeyCode{SDLK_KP_2, scan_down},    KeyCode{SDLK_KP_3, scan_page_down},
    KeyCode{SDLK_KP_0, scan_insert},  KeyCode{SDLK_KP_PERIOD, scan_delete},
};

template <std::size_t count>
std::optional<char> code_of(const std::array<KeyCode, count>& table, SDL_Keycode key) {
    for (const KeyCode& entry : table) {
        if (entry.key == key) {
            return entry.code;
        }
    }
    return std::nullopt;
}

// The key text of a key event, where it has one.
std::optional<KeyText> key_text(const SDL_Keysym& keysym) {
    const SDL_Keycode key = keysym.sym;
    if (const auto code = code_of(character_keys, key)) {
        return char_key(*code);
    }
    // SDL names the keys of ASCII characters by those characters.
    if (holds(Held::left_alt_alone, keysym.mod) && key >= 0 && key < 128) {
        if (const auto scan = alt_scan_code(static_cast<unsigned char>(key))) {
            return extended_key(*scan);
        }
    }
    if (holds(Held::control_alone, keysym.mod) && key >= SDLK_a && key <= SDLK_z) {
        return char_key(static_cast<char>(key - SDLK_a + 1));
    }
    if (const auto scan = code_of(scan_keys, key)) {
        return extended_key(*scan);
    }
    if ((keysym.mod & KMOD_NUM) == 0) {
        if (const auto scan = code_of(keypad_keys, key)) {
            return extended_key(*scan);
        }
    }
    return std::nullopt;
}

// Scales a point to drawn pixels, as many as there are to the window's points.
int to_pixels(int point, int pixels, int points) {
    if (pixels <= 0 || points <= 0 || pixels == points) {
        return point;
    }
    return static_cast<int>(static_cast<long long>(point) * pixels / points);
}

}  // namespace

PicturePoint pointer_on_picture(const PointerFrame& frame, int x, int y) {
    return picture_point(frame.layout, to_pixels(x, frame.output_width, frame.window_width),
                         to_pixels(y, frame.output_height, frame.window_height));
}

void SdlEventTranslator::translate(const SDL_Event& event, std::vector<WindowInput>& inputs) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
            translate_pointer(event, inputs);
            return;
        case SDL_QUIT:
            inputs.push_back({WindowInput::Kind::quit, {}});
            return;
        case SDL_KEYUP:
            no_text_ = (event.key.keysym.mod & (KMOD_CTRL | KMOD_LALT)) != 0;
            return;
        case SDL_TEXTINPUT:
            if (no_text_) {
                return;
            }
            // Only the characters the PC keyboard types as plain codes.
            for (const char* c = event.text.text; *c != '\0'; ++c) {
                if (*c >= 32 && *c <= 126) {
                    inputs.push_back({WindowInput::Kind::key, char_key(*c)});
                }
            }
            return;
        case SDL_KEYDOWN:
            translate_key(event.key, inputs);
            return;
        default:
            return;
    }
}

void SdlEventTranslator::translate_key(const SDL_KeyboardEvent& event,
                                       std::vector<WindowInput>& inputs) {
    const SDL_Keysym& keysym = event.keysym;
    no_text_ = (keysym.mod & (KMOD_CTRL | KMOD_LALT)) != 0;
    for (const WindowKey& window_key : window_keys) {
        if (window_key.key == keysym.sym && holds(window_key.held, keysym.mod)) {
            if (window_key.once && event.repeat != 0) {
                return;
            }
            if (window_key.kind == WindowInput::Kind::action) {
                inputs.emplace_back(HostAction{window_key.action});
            } else {
                inputs.push_back({window_key.kind, {}});
            }
            return;
        }
    }
    if (auto text = key_text(keysym)) {
        inputs.push_back({WindowInput::Kind::key, std::move(*text)});
    }
}

void SdlEventTranslator::translate_pointer(const SDL_Event& event,
                                           std::vector<WindowInput>& inputs) {
    auto add = [&](HostAction::Kind kind, int x, int y) {
        const PicturePoint at = pointer_on_picture(frame_, x, y);
        inputs.emplace_back(
            HostAction{kind, static_cast<std::int16_t>(at.x), static_cast<std::int16_t>(at.y)});
    };
    if (event.type == SDL_MOUSEMOTION) {
        if ((event.motion.state & SDL_BUTTON_LMASK) != 0) {
            add(HostAction::Kind::drag, event.motion.x, event.motion.y);
        }
        return;
    }
    const SDL_MouseButtonEvent& button = event.button;
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    if (button.button == SDL_BUTTON_LEFT) {
        // The second down of a double click marks where the first went to;
        // a third starts over.
        const bool second = down && button.clicks == 2;
        add(second ? HostAction::Kind::mark
                   : (down ? HostAction::Kind::press : HostAction::Kind::release),
            button.x, button.y);
    } else if (button.button == SDL_BUTTON_RIGHT && down) {
        add(HostAction::Kind::mark, button.x, button.y);
    }
}

}  // namespace linesketch
