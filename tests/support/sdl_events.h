#pragma once

#include <SDL.h>

#include <cstring>

namespace linesketch::testing {

// SDL events as a window would receive them when the user types.

inline SDL_Event key_down(SDL_Keycode key, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    event.key.keysym.mod = mod;
    return event;
}

inline SDL_Event key_up(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
    SDL_Event event = key_down(key, mod);
    event.type = SDL_KEYUP;
    event.key.state = SDL_RELEASED;
    return event;
}

inline SDL_Event text_input(const char* typed) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, typed, sizeof event.text.text - 1);
    return event;
}

// The mouse at (x, y) in the window's points; clicks counts a double click.
inline SDL_Event mouse_down(Uint8 button, int x, int y, Uint8 clicks = 1) {
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = button;
    event.button.state = SDL_PRESSED;
    event.button.clicks = clicks;
    event.button.x = x;
    event.button.y = y;
    return event;
}

inline SDL_Event mouse_up(Uint8 button, int x, int y) {
    SDL_Event event = mouse_down(button, x, y);
    event.type = SDL_MOUSEBUTTONUP;
    event.button.state = SDL_RELEASED;
    return event;
}

// buttons: the SDL_BUTTON_*MASK of those held.
inline SDL_Event mouse_motion(int x, int y, Uint32 buttons) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.state = buttons;
    event.motion.x = x;
    event.motion.y = y;
    return event;
}

inline SDL_Event quit_event() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

}  // namespace linesketch::testing
