#include "platform/keyboard.h"

#include <algorithm>

namespace linesketch {

namespace {

void set_key(std::array<char, 2>& bytes, std::uint8_t& size, std::string_view key) {
    // Every key's text is one or two bytes long.
    size = static_cast<std::uint8_t>(std::min(key.size(), bytes.size()));
    std::copy_n(key.begin(), size, bytes.begin());
}

}  // namespace

Keyboard::QueuedKey& Keyboard::push_back() {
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
    ++count_;
    return queued;
}

void Keyboard::drop_first() {
    first_ = (first_ + 1) & (ring_.size() - 1);
    --count_;
}

void Keyboard::press_key(std::string_view key) {
    QueuedKey& queued = push_back();
    queued.is_action = false;
    set_key(queued.bytes, queued.size, key);
}

void Keyboard::press_action(const HostAction& action) {
    if (action.kind == HostAction::Kind::drag && count_ != 0) {
        QueuedKey& last = ring_[(first_ + count_ - 1) & (ring_.size() - 1)];
        if (last.is_action && last.action.kind == HostAction::Kind::drag) {
            last.action = action;
            return;
        }
    }
    QueuedKey& queued = push_back();
    queued.is_action = true;
    queued.action = action;
}

void Keyboard::press_keys_first(const std::vector<KeyText>& keys) {
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        push_back();  // makes room; the new slot goes in front instead
        first_ = (first_ + ring_.size() - 1) & (ring_.size() - 1);
        QueuedKey& queued = ring_[first_];
        queued.is_action = false;
        set_key(queued.bytes, queued.size, *key);
    }
}

KeyText Keyboard::take_key() {
    while (count_ != 0 && ring_[first_].is_action) {
        drop_first();
    }
    return take_key_before_action();
}

KeyText Keyboard::take_key_before_action() {
    if (count_ == 0 || ring_[first_].is_action) {
        return {};
    }
    const QueuedKey& queued = ring_[first_];
    KeyText key(queued.bytes.data(), queued.size);
    drop_first();
    return key;
}

std::optional<HostAction> Keyboard::take_action() {
    if (count_ == 0 || !ring_[first_].is_action) {
        return std::nullopt;
    }
    const HostAction action = ring_[first_].action;
    drop_first();
    return action;
}

bool Keyboard::take_break() {
    const bool pressed = break_pressed_;
    break_pressed_ = false;
    return pressed;
}

}  // namespace linesketch
