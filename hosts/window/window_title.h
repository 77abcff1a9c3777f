#pragma once

#include <SDL.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace linesketch {

// Text for the window's title, which X keeps as UTF-8 and which a terminal
// showing the window list may print: control bytes and what is not UTF-8
// become \xNN as printable_name writes them. A backslash stays as it is, so
// that what was escaped already (the picture's name) is not escaped twice.
std::string title_text(std::string_view text);

// The window's title: its name, with a word on the help (or on the drawings
// earlier sessions kept) until the user's first key or click, and the
// messages that stand in for it a while.
class WindowTitle {
  public:
    WindowTitle() = default;
    WindowTitle(const WindowTitle&) = delete;
    WindowTitle& operator=(const WindowTitle&) = delete;

    // Called once, before the window is made: its name, how many drawings
    // earlier sessions kept (for the word the title has until the first key
    // or click), and the event type to push when a message has stood long
    // enough. How long that is the tests shorten through
    // LINESKETCH_TITLE_MS, so as not to wait the user's four seconds.
    void set_up(std::string_view name, std::size_t kept, Uint32 event);

    // The usual title, with the word on the help while it stands.
    std::string usual() const;

    // Called once the window is there, and before it goes (with null).
    void attach(SDL_Window* window) { window_ = window; }

    // Called for each key or click: the word on the help leaves the title.
    void user_acted();

    // Called when the event of set_up comes: the usual title again.
    void message_over();

    // Shows message in the title until its time is over.
    void show(std::string_view message);

    // The title's name from now on; a message standing keeps its time.
    void rename(std::string_view name);

    // Called before SDL quits: no timer of a message is left.
    void close();

  private:
    std::string name_;
    bool hint_ = true;
    std::size_t kept_ = 0;
    Uint32 event_ = 0;
    Uint32 message_ms_ = 0;
    SDL_TimerID timer_ = 0;
    SDL_Window* window_ = nullptr;
};

}  // namespace linesketch
