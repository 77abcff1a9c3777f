#include "hosts/window/sdl_keys.h"

#include <optional>

namespace linesketch {
namespace {

// The PC scan codes of the keys that have no character code.
std::optional<char> pc_scan_code(SDL_Keycode key, bool num_lock) {
    // SDL numbers F1 to F10 in a row, as their scan codes are.
    if (key >= SDLK_F1 && key <= SDLK_F10) {
        return static_cast<char>(scan_f1 + (key - SDLK_F1));
    }
    switch (key) {
        case SDLK_F11:
            return scan_f11;
        case SDLK_HOME:
            return scan_home;
        case SDLK_UP:
            return scan_up;
        case SDLK_PAGEUP:
            return scan_page_up;
        case SDLK_LEFT:
            return scan_left;
        case SDLK_RIGHT:
            return scan_right;
        case SDLK_END:
            return scan_end;
        case SDLK_DOWN:
            return scan_down;
        case SDLK_PAGEDOWN:
            return scan_page_down;
        case SDLK_INSERT:
            return scan_insert;
        case SDLK_DELETE:
            return scan_delete;
        default:
            break;
    }
    // With NumLock on, the keypad types digits through text events instead.
    if (num_lock) {
        return std::nullopt;
    }
    switch (key) {
        case SDLK_KP_7:
            return scan_home;
        case SDLK_KP_8:
            return scan_up;
        case SDLK_KP_9:
            return scan_page_up;
        case SDLK_KP_4:
            return scan_left;
        case SDLK_KP_6:
            return scan_right;
        case SDLK_KP_1:
            return scan_end;
        case SDLK_KP_2:
            return scan_down;
        case SDLK_KP_3:
            return scan_page_down;
        case SDLK_KP_0:
            return scan_insert;
        case SDLK_KP_PERIOD:
            return scan_delete;
        default:
            return std::nullopt;
    }
}

void add_key(std::vector<KeyInput>& inputs, KeyText key) {
    inputs.push_back({KeyInput::Kind::key, std::move(key)});
}

void add_action(std::vector<KeyInput>& inputs, HostAction action) {
    inputs.emplace_back(action);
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

void SdlKeyTranslator::translate(const SDL_Event& event, std::vector<KeyInput>& inputs) {
    auto pointer = [&](HostAction::Kind kind, int x, int y) {
        const PicturePoint at = pointer_on_picture(frame_, x, y);
        add_action(inputs,
                   {kind, static_cast<std::int16_t>(at.x), static_cast<std::int16_t>(at.y)});
    };
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT) {
                // The second down of a double click marks where the first
                // went to; a third starts over.
                pointer(event.button.clicks == 2 ? HostAction::Kind::mark : HostAction::Kind::press,
                        event.button.x, event.button.y);
            } else if (event.button.button == SDL_BUTTON_RIGHT) {
                pointer(HostAction::Kind::mark, event.button.x, event.button.y);
            }
            return;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT) {
                pointer(HostAction::Kind::release, event.button.x, event.button.y);
            }
            return;
        case SDL_MOUSEMOTION:
            if ((event.motion.state & SDL_BUTTON_LMASK) != 0) {
                pointer(HostAction::Kind::drag, event.motion.x, event.motion.y);
            }
            return;
        case SDL_QUIT:
            inputs.push_back({KeyInput::Kind::quit, {}});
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
                    add_key(inputs, char_key(*c));
                }
            }
            return;
        case SDL_KEYDOWN:
            break;
        default:
            return;
    }

    const SDL_Keysym& keysym = event.key.keysym;
    const bool control = (keysym.mod & KMOD_CTRL) != 0;
    const bool alt = (keysym.mod & KMOD_ALT) != 0;
    const bool left_alt = (keysym.mod & KMOD_LALT) != 0;
    no_text_ = control || left_alt;
    const SDL_Keycode key = keysym.sym;

    if (key == SDLK_PAUSE && control) {
        inputs.push_back({KeyInput::Kind::break_key, {}});
        return;
    }
    if (key == SDLK_c && control && !alt) {
        inputs.push_back({KeyInput::Kind::break_key, {}});
        return;
    }
    if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && alt) {
        if (event.key.repeat == 0) {
            inputs.push_back({KeyInput::Kind::toggle_fullscreen, {}});
        }
        return;
    }
    if (key == SDLK_F12) {
        if (event.key.repeat == 0) {
            inputs.push_back({KeyInput::Kind::screenshot, {}});
        }
        return;
    }
    if (key == SDLK_F1) {
        // Held down, it would open and close the help over and over.
        if (event.key.repeat == 0) {
            inputs.push_back({KeyInput::Kind::help, {}});
        }
        return;
    }
    // Undo and redo as other programs have them, and on Alt for every host.
    const bool shift = (keysym.mod & KMOD_SHIFT) != 0;
    if (control && !alt && (key == SDLK_z || key == SDLK_y)) {
        add_action(inputs,
                   {key == SDLK_z && !shift ? HostAction::Kind::undo : HostAction::Kind::redo});
        return;
    }
    if (left_alt && !control && (key == SDLK_u || key == SDLK_e)) {
        add_action(inputs, {key == SDLK_u ? HostAction::Kind::undo : HostAction::Kind::redo});
        return;
    }
    switch (key) {
        case SDLK_ESCAPE:
            add_key(inputs, char_key(key_escape));
            return;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            add_key(inputs, char_key(key_enter));
            return;
        case SDLK_BACKSPACE:
            add_key(inputs, char_key(key_backspace));
            return;
        case SDLK_TAB:
            add_key(inputs, char_key(key_tab));
            return;
        default:
            break;
    }
    // Right Alt is left alone, since many layouts type characters with it
    // (AltGr). SDL names the keys of ASCII characters by those characters.
    if (left_alt && !control && key >= 0 && key < 128) {
        if (const auto scan = alt_scan_code(static_cast<unsigned char>(key))) {
            add_key(inputs, extended_key(*scan));
            return;
        }
    }
    if (control && !alt && key >= SDLK_a && key <= SDLK_z) {
        add_key(inputs, char_key(static_cast<char>(key - SDLK_a + 1)));
        return;
    }
    if (const auto scan = pc_scan_code(key, (keysym.mod & KMOD_NUM) != 0)) {
        add_key(inputs, extended_key(*scan));
    }
}

}  // namespace linesketch
