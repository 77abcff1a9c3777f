#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_text.h"

namespace linesketch {

// What bytes from the terminal mean to the program.
struct TerminalInput {
    enum class Kind {
        key,        // a key for the editor's queue
        break_key,  // Ctrl+C (byte 3): Ctrl+Break
    };
    Kind kind = Kind::key;
    KeyText key;
    friend bool operator==(const TerminalInput&, const TerminalInput&) = default;
};

// How long a lone ESC waits for the rest of an escape sequence before it
// counts as the Esc key.
inline constexpr std::uint64_t escape_wait_ms = 50;

// Turns the bytes a terminal in raw mode sends into the PC keyboard's key
// texts: printable ASCII as itself, Enter, Backspace, Tab and Esc as their
// codes, arrows and the other keys without a character code as NUL and
// their PC scan code, ESC and a letter as Alt and that letter. Sequences
// may arrive split across reads; time is given by the caller, never read.
class TerminalKeyDecoder {
  public:
    // Called with every read's bytes and the time they arrived, in ms;
    // appends what they complete, in order.
    void feed(std::string_view bytes, std::uint64_t now_ms, std::vector<TerminalInput>& inputs);

    // Called when a wait for input ends without bytes: a lone ESC that has
    // waited escape_wait_ms becomes Esc.
    void flush(std::uint64_t now_ms, std::vector<TerminalInput>& inputs);

    // How long a host may wait for input before it must call flush: -1 when
    // nothing is pending.
    int wait_ms(std::uint64_t now_ms) const;

  private:
    std::string pending_;  // an escape sequence begun but not finished
    std::uint64_t pending_since_ms_ = 0;
};

}  // namespace linesketch
