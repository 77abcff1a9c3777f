#pragma once

#include <SDL.h>

#include <utility>
#include <vector>

#include "hosts/window/frame_layout.h"
#include "platform/host_action.h"
#include "platform/key_text.h"

namespace linesketch {

// What an SDL event means to the program: a key, one of the window's own
// keys, or an action (undo, redo, the pointer) for the editor's queue.
struct WindowInput {
    enum class Kind {
        key,                // a key for the editor's queue
        break_key,          // Ctrl+Break (Ctrl+Pause) or Ctrl+C
        screenshot,         // F12: kept from the editor
        toggle_fullscreen,  // Alt+Enter: kept from the editor
        help,               // F1: the window's help over the picture
        action,             // undo, redo, reopen (F3) or the pointer, for the editor's queue
        quit,               // the window was closed
    };
    WindowInput() = default;
    WindowInput(Kind kind_of, KeyText text = {}) : kind(kind_of), key(std::move(text)) {}
    WindowInput(const HostAction& host_action) : kind(Kind::action), action(host_action) {}

    Kind kind = Kind::key;
    KeyText key;
    HostAction action;  // for Kind::action
    friend bool operator==(const WindowInput&, const WindowInput&) = default;
};

// Where the picture stands in the window, for reading the pointer: the
// layout in the window's drawn pixels, and how many of those pixels there
// are to the window's size in SDL's points (more than one on a high-density
// display).
struct PointerFrame {
    FrameLayout layout;
    int output_width = 0;  // drawn pixels
    int output_height = 0;
    int window_width = 0;  // points, as the mouse's events count them
    int window_height = 0;
    friend bool operator==(const PointerFrame&, const PointerFrame&) = default;
};

// The picture pixel under the pointer at (x, y), in the window's points.
PicturePoint pointer_on_picture(const PointerFrame& frame, int x, int y);

// Turns each SDL event the window receives into what it means to the program.
// Keys become the PC keyboard's key texts: printable characters come from
// text events alone, as the user's layout types them, and every other key
// from its key event, so that each press counts once. The mouse's left button
// (and a touch, which SDL passes on as the mouse) presses, drags and
// releases on the picture; its right button, and a second click of the left,
// marks. Closing the window quits.
class SdlEventTranslator {
  public:
    // Called for every event the window receives; appends what it means.
    void translate(const SDL_Event& event, std::vector<WindowInput>& inputs);

    // Called whenever the picture's place in the window changes.
    void set_pointer_frame(const PointerFrame& frame) { frame_ = frame; }

  private:
    // Called for a key going down.
    void translate_key(const SDL_KeyboardEvent& event, std::vector<WindowInput>& inputs);
    // Called for the mouse's buttons and moves.
    void translate_pointer(const SDL_Event& event, std::vector<WindowInput>& inputs);

    PointerFrame frame_;
    // Text events carry no modifiers: the last key event tells whether Ctrl
    // or left Alt is held, so that Ctrl+S and Alt+S never type "S".
    bool no_text_ = false;
};

}  // namespace linesketch
