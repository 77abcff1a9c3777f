#pragma once

#include <string_view>

#include "platform/keyboard.h"
#include "platform/screen.h"

namespace linesketch {

// How long the break's message stands before a key may answer it, in every
// host: the keys pressed meanwhile may still be bouncing from the break.
inline constexpr int break_pause_ms = 250;

// How long a message stands in a host's title before the name comes back.
inline constexpr int title_message_ms = 4000;

enum class PumpResult {
    keep_running,
    quit,  // the key script is over, or the user closed the window
};

// What shows the screen and delivers the keys: the headless script player or a
// window. Only these classes know which host runs.
class Host {
  public:
    virtual ~Host() = default;

    // Called at every keyboard poll, before the key is taken: shows the
    // screen if it changed and moves the host's pending key presses into the
    // queue. It never waits for a key (a window may wait, briefly, for the next
    // event when nothing is queued and nothing changed).
    virtual PumpResult pump(const Screen& screen, Keyboard& keyboard) = 0;

    // Called by the break sequence after its message: shows the screen, lets
    // a short pause pass and drops the keys pressed in it (they may still be
    // bouncing from the break itself), then waits until one key is pressed.
    virtual void wait_for_key(const Screen& screen, Keyboard& keyboard) = 0;

    // Called by the break sequence before its question: false where nobody
    // could answer it (input or output redirected), which skips it.
    virtual bool can_ask_for_key() const = 0;

    // Called when the program ends: gives the display back as it was before
    // the program started.
    virtual void restore_display() = 0;

    // Called when something the user asked for could not be done, with the
    // line that standard error gets: a host whose user may not see standard
    // error shows it too. The screen itself never shows it.
    virtual void report(std::string_view /*message*/) {}
};

}  // namespace linesketch
