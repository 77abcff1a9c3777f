#pragma once

#include <SDL.h>

#include <vector>

#include "platform/key_text.h"

namespace linesketch {

// What one SDL event means to the program.
struct KeyInput {
    enum class Kind {
        key,                // a key for the editor's queue
        break_key,          // Ctrl+Break (Ctrl+Pause) or Ctrl+C
        screenshot,         // F12: kept from the editor
        toggle_fullscreen,  // Alt+Enter: kept from the editor
        quit,               // the window was closed
    };
    Kind kind = Kind::key;
    KeyText key;
    friend bool operator==(const KeyInput&, const KeyInput&) = default;
};

// Turns SDL's key and text events into the PC keyboard's key texts. Printable
// characters come from text events alone, as the user's layout types them;
// every other key comes from its key event, so that each press counts once.
class SdlKeyTranslator {
  public:
    // Called for every event the window receives; appends what it means.
    void translate(const SDL_Event& event, std::vector<KeyInput>& inputs);

  private:
    // Text events carry no modifiers: the last key event tells whether Ctrl
    // or left Alt is held, so that Ctrl+S and Alt+S never type "S".
    bool no_text_ = false;
};

}  // namespace linesketch
