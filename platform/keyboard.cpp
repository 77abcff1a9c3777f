#include "platform/keyboard.h"

#include <algorithm>

namespace linesketch {

void Keyboard::press_key(std::string_view key) {
    if (count_ == ring_.size()) {
        // Unrolled into a ring twice the size, oldest first.
        std::vector<QueuedKey> larger(ring_.size() * 2);
        for (std::size_t i = 0; i < count_; ++i) {
            larger[i] = ring_[(first_ + i) & (ring_.size() - 1)];
        }
        ring_ = std::move(larger);
        first_ = 0;
    }
    QueuedKey& queued = ring_[(first_ + count_) & (ring_.size() - 1)];
    // Every key's text is one or two bytes long.
    queued.size = static_cast<std::uint8_t>(std::min(key.size(), queued.bytes.size()));
    std::copy_n(key.begin(), queued.size, queued.bytes.begin());
    ++count_;
}

KeyText Keyboard::take_key() {
    if (count_ == 0) {
        return {};
    }
    const QueuedKey& queued = ring_[first_];
    first_ = (first_ + 1) & (ring_.size() - 1);
    --count_;
    return KeyText(queued.bytes.data(), queued.size);
}

bool Keyboard::take_break() {
    const bool pressed = break_pressed_;
    break_pressed_ = false;
    return pressed;
}

}  // namespace linesketch
