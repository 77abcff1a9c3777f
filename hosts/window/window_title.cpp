#include "hosts/window/window_title.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/host.h"
#include "platform/printable_name.h"

namespace linesketch {

std::string title_text(std::string_view text) {
    std::string title;
    for (;;) {
        const std::size_t backslash = text.find('\\');
        title += printable_name(text.substr(0, backslash));
        if (backslash == std::string_view::npos) {
            return title;
        }
        title += '\\';
        text.remove_prefix(backslash + 1);
    }
}

void WindowTitle::close() {
    if (timer_ != 0) {
        SDL_RemoveTimer(timer_);
        timer_ = 0;
    }
    window_ = nullptr;
}

void WindowTitle::set_up(std::string_view name, std::size_t kept, Uint32 event) {
    name_ = title_text(name);
    kept_ = kept;
    event_ = event;
    message_ms_ = static_cast<Uint32>(title_message_ms);
    if (const char* ms = SDL_getenv("LINESKETCH_TITLE_MS")) {
        message_ms_ = static_cast<Uint32>(std::clamp(std::atoi(ms), 100, title_message_ms));
    }
}

std::string WindowTitle::usual() const {
    if (!hint_) {
        return name_;
    }
    // A window user sees no standard error, where the start names them.
    const std::string word =
        kept_ == 0 ? "F1 for help"
                   : std::to_string(kept_) +
                         (kept_ == 1 ? " unsaved drawing" : " unsaved drawings") + " kept, F1";
    return name_ == "linesketch" ? "linesketch: " + word : name_ + " - " + word;
}

void WindowTitle::user_acted() {
    if (!hint_) {
        return;
    }
    hint_ = false;
    // A message standing in the title gives way to the usual title anyway.
    if (timer_ == 0 && window_ != nullptr) {
        SDL_SetWindowTitle(window_, name_.c_str());
    }
}

void WindowTitle::rename(std::string_view name) {
    name_ = title_text(name);
    if (timer_ == 0 && window_ != nullptr) {
        SDL_SetWindowTitle(window_, usual().c_str());
    }
}

void WindowTitle::message_over() {
    timer_ = 0;
    if (window_ != nullptr) {
        SDL_SetWindowTitle(window_, usual().c_str());
    }
}

void WindowTitle::show(std::string_view message) {
    if (window_ == nullptr) {
        return;
    }
    SDL_SetWindowTitle(window_, title_text(message).c_str());
    if (timer_ != 0) {
        SDL_RemoveTimer(timer_);
    }
    // One wake-up when the message has stood long enough, not a ticking timer.
    timer_ = SDL_AddTimer(
        message_ms_,
        [](Uint32 /*interval*/, void* type) -> Uint32 {
            // The title outlives its timer: close removes it first.
            SDL_Event event{};
            event.type = *static_cast<const Uint32*>(type);
            SDL_PushEvent(&event);
            return 0;
        },
        &event_);
}

}  // namespace linesketch
