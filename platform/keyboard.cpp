#include "platform/keyboard.h"

namespace linesketch {

KeyText Keyboard::take_key() {
    if (keys_.empty()) {
        return {};
    }
    KeyText key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

bool Keyboard::take_break() {
    const bool pressed = break_pressed_;
    break_pressed_ = false;
    return pressed;
}

}  // namespace linesketch
