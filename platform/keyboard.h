#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/host_action.h"
#include "platform/key_text.h"

namespace linesketch {

// The keyboard queue: keys wait here in typing order until the program polls.
// Ctrl+Break is a separate signal and never enters the queue.
class Keyboard {
  public:
    // Called by a host when a key with a character code, or an extended key,
    // is pressed: its text is one character, or NUL and the scan code.
    void press_key(std::string_view key);

    // Called by a host for an action of its own (undo, redo, the pointer),
    // which waits in the queue in order with the keys. A drag right after
    // another replaces it: only where the pointer has got to matters.
    void press_action(const HostAction& action);

    // Called by the editor when it applies a pointer action: these keys are
    // taken next, before every key already waiting.
    void press_keys_first(const std::vector<KeyText>& keys);

    // Called by a host when Ctrl+Break is pressed.
    void press_break() { break_pressed_ = true; }

    // Called at every poll: the oldest waiting key, or empty text. Actions
    // on the way are dropped, as anything but a pass of the editor polls.
    KeyText take_key();

    // Called by the editor's pass: the oldest waiting key, or empty text
    // while an action waits first, which then stays for take_action.
    KeyText take_key_before_action();

    // Called between the editor's passes: the action at the head of the
    // queue, taken, or nothing when a key (or nothing) comes first.
    std::optional<HostAction> take_action();

    // Called by the break check: true once, for each Ctrl+Break.
    bool take_break();

    // Called by the break sequence: drops every waiting key and action.
    void discard_keys() {
        first_ = 0;
        count_ = 0;
    }

    bool has_keys() const { return count_ != 0; }
    std::size_t queued_keys() const { return count_; }

  private:
    // A key's text in place, so that a key in the queue costs no string; or
    // an action, where is_action says so.
    struct QueuedKey {
        std::array<char, 2> bytes{};
        std::uint8_t size = 0;
        bool is_action = false;
        HostAction action;
    };

    QueuedKey& push_back();
    void drop_first();

    // A ring that doubles when it is full (its size always a power of two):
    // keys are taken in the order they came, and a burst of them (a paste)
    // is never lost.
    std::vector<QueuedKey> ring_ = std::vector<QueuedKey>(16);
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    bool break_pressed_ = false;
};

}  // namespace linesketch
