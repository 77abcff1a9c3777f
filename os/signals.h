#pragma once

#include <functional>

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
// and SIGXFSZ and SIGPIPE are ignored, so that a write past the file-size
// limit or to a closed pipe is a failed write, never the end of the session.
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

#ifdef _WIN32
// Windows: no descriptor wakes a waiting host (signal_wake_fd is -1), as
// the console's Ctrl+C comes to a thread of its own; wake is called on that
// thread right after the signal is noted. Null for none; it must return
// quickly.
using SignalWaker = void (*)();
void set_signal_waker(SignalWaker wake);
#endif

// Called by a host once signal_wake_fd woke it: empties it for the next wait.
// The signal itself is still there for take_signal.
void clear_signal_wake();

// Job control, for a host that owns a terminal: SIGTSTP (kill -TSTP, or the
// terminal's suspend key where the line discipline makes signals) is noted
// as a request to stop, and SIGCONT as the news that the program goes on
// after any stop, so that the host can give the terminal back before the
// stop and take it again after. Both wake signal_wake_fd.
void catch_job_control();

// True once after each SIGTSTP.
bool take_stop_request();

// True once after each SIGCONT.
bool take_continued();

// Gives the process the stop that a SIGTSTP's default action is, to itself
// alone or to its whole process group (as the terminal's suspend key stops
// every process of the foreground job); returns once it goes on, or at once
// where nothing could continue it (a process group with no shell to wake
// it), since the kernel then drops the stop.
void stop_for_job_control(bool whole_group);

// True while a SIGTERM or SIGHUP waits for take_signal: a host stuck in a
// wait of its own (output the terminal does not read) gives up on it.
bool termination_pending();

// The program's own end, for where the session must end and nothing may
// return to the end that follows it: X's handler of a display that has gone
// away must not return into the library that called it. Each EndingStep
// that lives is a part of that end that has not happened yet (a screenshot
// to write, a drawing to keep), registered by the code that would do it
// after the session; end_at_once does them instead.
//
// end_at_once does the steps that live, the latest registered first, then
// leaves the process at once with the status they come to: no destructor
// runs and nothing returns. Called on the thread that runs the session.
[[noreturn]] void end_at_once(int status);

class EndingStep {
  public:
    // step takes the exit status so far and gives the status after it.
    explicit EndingStep(std::function<int(int)> step);
    EndingStep(const EndingStep&) = delete;
    EndingStep& operator=(const EndingStep&) = delete;
    ~EndingStep();

  private:
    std::function<int(int)> step_;
    EndingStep* later_;  // the step registered before this one, done after it
    friend void end_at_once(int status);
};

}  // namespace linesketch
