#pragma once

#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "hosts/terminal/terminal_renderer.h"

namespace linesketch {

// Milliseconds of the monotonic clock, by which the terminal host times its
// waits and the key decoder its sequences.
std::uint64_t monotonic_ms();

// True where COLORTERM says the terminal has 24-bit colour.
bool truecolor_named();

// The terminal the program runs in, as the system gives it: raw mode,
// output that never blocks for ever, reads and waits that signals end, and
// the terminal given back with the settings it had.
class TerminalDevice {
  public:
    TerminalDevice() = default;
    TerminalDevice(const TerminalDevice&) = delete;
    TerminalDevice& operator=(const TerminalDevice&) = delete;
    ~TerminalDevice();

    // Keeps the terminal's settings, finds where the output may go without
    // blocking, drops the keys typed before the start and enters raw mode;
    // false with the reason in error, and nothing sent, where it cannot.
    bool open(std::string& error);

    // Sends the questions and reads their answers until answered says they
    // are all in or the wait is over: every byte read, keys typed meanwhile
    // among them. asked_ms is when the questions went out.
    std::string ask(std::string_view questions, int wait_ms,
                    const std::function<bool(std::string_view)>& answered, std::uint64_t& asked_ms);

    // Writes everything, waiting for a terminal that is slow to read: for
    // ever (timeout_ms -1) unless SIGTERM or SIGHUP comes, or up to
    // timeout_ms. False when it did not get everything out.
    bool write_all(std::string_view bytes, int timeout_ms = -1);

    enum class Wait { input, signal, timeout, closed };
    // Waits up to timeout_ms (-1: for ever) for bytes or a signal. With read
    // set, bytes that came are read and given to take, until take returns
    // false (the host holds all it may) or nothing more waits; without it
    // the wait is for a signal only. A signal a write saw ends the next wait
    // at once.
    Wait wait(int timeout_ms, bool read, const std::function<bool(std::string_view)>& take);

    // The terminal's size; where it leaves the pixels out, those of cells
    // of the size given, if any.
    TerminalSize size(int cell_width, int cell_height) const;

    // Sends restore (within a short wait, for a terminal that stopped
    // reading), ending first any sequence a write was cut short in; then
    // the settings the terminal had, where the terminal is still the
    // program's. False when the bytes did not get out.
    bool give_back(std::string_view restore);
    // Raw mode again after a stop, and the output where it blocks no
    // longer.
    bool enter_raw_mode();
    // Where the terminal takes nothing any more, standard error (the same
    // terminal) goes where writes never block, so that what the program
    // still says there is dropped rather than waited for.
    void quiet_standard_error() const;

  private:
    // Reads what is waiting without waiting; false once the terminal is gone.
    bool read_waiting(const std::function<bool(std::string_view)>& take);

    termios saved_{};
    termios raw_settings_{};
    // Where the output goes without blocking: a description of its own, or
    // standard output itself with its flags changed (shared_flags_ >= 0)
    // and set back whenever the terminal is given back.
    int out_fd_ = -1;
    bool own_out_fd_ = false;
    int shared_flags_ = -1;
    // A write was given up part way: the terminal may be inside a sequence.
    bool cut_short_ = false;
    // A write saw a signal's wake and emptied it: the next wait ends at once.
    bool wake_pending_ = false;
};

}  // namespace linesketch
