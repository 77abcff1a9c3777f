#pragma once

#include <deque>

#include "platform/key_text.h"

namespace linesketch {

// The keyboard queue: keys wait here in typing order until the program polls.
// Ctrl+Break is a separate signal and never enters the queue.
class Keyboard {
  public:
    // Called by a host when a key with a character code, or an extended key,
    // is pressed.
    void press_key(KeyText key) { keys_.push_back(std::move(key)); }

    // Called by a host when Ctrl+Break is pressed.
    void press_break() { break_pressed_ = true; }

    // Called at every poll: the oldest waiting key, or empty text.
    KeyText take_key();

    // Called by the break check: true once, for each Ctrl+Break.
    bool take_break();

    // Called by the break sequence: drops every waiting key.
    void discard_keys() { keys_.clear(); }

    bool has_keys() const { return !keys_.empty(); }
    std::size_t queued_keys() const { return keys_.size(); }

  private:
    std::deque<KeyText> keys_;
    bool break_pressed_ = false;
};

}  // namespace linesketch
