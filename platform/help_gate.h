#pragma once

#include "platform/user_input.h"

namespace linesketch {

// The keys' help over the picture, as every host keeps it: open (F1) until
// a key or a click, which goes no further; nor do the moves and the release
// of the click that closed it, which belong to that click.
class HelpGate {
  public:
    bool is_open() const { return open_; }
    void open() { open_ = true; }
    // Closed by the host itself (the break), with no click held.
    void close() {
        open_ = false;
        click_held_ = false;
    }

    // Called with each input before the editor sees it: true when the help
    // takes it, so that the editor never does.
    bool takes(UserInput input) {
        if (click_held_) {
            if (input == UserInput::move) {
                return true;
            }
            if (input == UserInput::release) {
                click_held_ = false;
                return true;
            }
            // A new click: the release of the last one was lost.
            click_held_ = click_held_ && input != UserInput::click;
        }
        if (!open_) {
            return false;
        }
        // The pointer moving with a button held since before the help came,
        // or that button coming up, is no click.
        if (input == UserInput::move || input == UserInput::release) {
            return true;
        }
        open_ = false;
        click_held_ = input == UserInput::click;
        return true;
    }

  private:
    bool open_ = false;
    // From the click that closed the help until its button comes up.
    bool click_held_ = false;
};

}  // namespace linesketch
