#pragma once

#include "platform/host.h"
#include "platform/keyboard.h"

namespace linesketch {

enum class HostSignal {
    none,
    terminate,  // SIGTERM or SIGHUP: end as Esc does
    interrupt,  // SIGINT: the terminal's Ctrl+C, which acts as Ctrl+Break
};

// Called once when the program starts: from then on those signals are noted
// instead of killing the process, so that it always ends through end_program,
// and SIGXFSZ is ignored, so that a write past the file-size limit is a failed
// write that the writer reports.
void catch_signals();

// Called at every keyboard poll: the signal that arrived since the last call.
HostSignal take_signal();

// Called by a host at every pump: a SIGTERM or SIGHUP asks to end the program
// as Esc does, a SIGINT presses Ctrl+Break.
PumpResult apply_signal(Keyboard& keyboard);

// Called by a host that draws into a terminal: true once after each
// SIGWINCH, when the terminal's size may have changed.
bool take_size_change();

// A descriptor that becomes readable when a signal arrives, so that a host
// waiting for input in poll() wakes for signals too; -1 before catch_signals.
// Called by a host before it waits.
int signal_wake_fd();

// Called by a host once signal_wake_fd woke it: empties it for the next wait.
// The signal itself is still there for take_signal.
void clear_signal_wake();

}  // namespace linesketch
