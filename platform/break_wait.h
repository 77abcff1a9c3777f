#pragma once

#include <cstdint>

#include "platform/host.h"
#include "platform/user_input.h"

namespace linesketch {

// The break's wait for its answer, as every host keeps it: for
// break_pause_ms after the message nothing answers it, since the keys
// pressed meanwhile may still be bouncing from the break; then a key or a
// click does, never the pointer moving or a button coming up. Time is given
// by the host, never read.
class BreakWait {
  public:
    explicit BreakWait(std::uint64_t now_ms)
        : pause_end_ms_(now_ms + static_cast<std::uint64_t>(break_pause_ms)) {}

    bool pausing(std::uint64_t now_ms) const { return !pause_over_ && now_ms < pause_end_ms_; }

    // How long the host may sleep before it must look again: the rest of
    // the pause, or -1 (until something comes) once it is over.
    int wait_ms(std::uint64_t now_ms) const {
        return pausing(now_ms) ? static_cast<int>(pause_end_ms_ - now_ms) : -1;
    }

    // A stop for the shell's job control, and the return from it, end the
    // pause: no key can still come from the break after them.
    void end_pause() { pause_over_ = true; }

    // True when the input that came at now_ms answers the question.
    bool answers(UserInput input, std::uint64_t now_ms) const {
        return !pausing(now_ms) && (input == UserInput::key || input == UserInput::click);
    }

  private:
    std::uint64_t pause_end_ms_;
    bool pause_over_ = false;
};

}  // namespace linesketch
