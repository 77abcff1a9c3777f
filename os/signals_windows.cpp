// The console's Ctrl+C, Ctrl+Break and close on Windows, where they come
// to a handler on a thread of their own instead of as signals: Ctrl+C and
// Ctrl+Break act as SIGINT does (the editor's Ctrl+Break), closing the
// console, logging off and shutting down as SIGTERM does (the program ends
// as Esc ends it).

#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "os/signals.h"

namespace linesketch {
namespace {

std::atomic<bool> terminate_requested{false};
std::atomic<bool> interrupt_requested{false};
std::atomic<SignalWaker> waker{nullptr};

// Once the program has ended the console's close waits no longer.
HANDLE program_ended = nullptr;

BOOL WINAPI note_control(DWORD event) {
    const bool ending = event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT;
    (ending ? terminate_requested : interrupt_requested) = true;
    if (const SignalWaker wake = waker.load()) {
        wake();
    }
    if (ending && program_ended != nullptr) {
        // Windows ends the process as soon as this returns; the program
        // ends itself first, within the few seconds Windows allows.
        ::WaitForSingleObject(program_ended, 4000);
    }
    return TRUE;
}

void note_program_end() {
    if (program_ended != nullptr) {
        ::SetEvent(program_ended);
    }
}

}  // namespace

void catch_signals() {
    if (program_ended == nullptr) {
        program_ended = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::atexit(note_program_end);
    }
    // A program started in a new process group (as Wine's console starts
    // it, or start /b) inherits an order to ignore Ctrl+C, which would leave
    // only Ctrl+Break; the break is Ctrl+C's too.
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    ::SetConsoleCtrlHandler(note_control, TRUE);
}

HostSignal take_signal() {
    if (terminate_requested.exchange(false)) {
        return HostSignal::terminate;
    }
    if (interrupt_requested.exchange(false)) {
        return HostSignal::interrupt;
    }
    return HostSignal::none;
}

void set_signal_waker(SignalWaker wake) {
    waker = wake;
}

// The console says nothing of its size to a program that does not draw in it.
bool take_size_change() {
    return false;
}

// No descriptor wakes for the console's events: set_signal_waker does.
int signal_wake_fd() {
    return -1;
}

void clear_signal_wake() {}

// Windows has no job control.
void catch_job_control() {}

bool take_stop_request() {
    return false;
}

bool take_continued() {
    return false;
}

void stop_for_job_control(bool) {}

bool termination_pending() {
    return terminate_requested;
}

}  // namespace linesketch
