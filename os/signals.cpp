#include "os/signals.h"

#include <csignal>
#include <initializer_list>

namespace linesketch {
namespace {

volatile std::sig_atomic_t terminate_requested = 0;
volatile std::sig_atomic_t interrupt_requested = 0;

extern "C" void note_signal(int number) {
    if (number == SIGINT) {
        interrupt_requested = 1;
    } else {
        terminate_requested = 1;
    }
}

}  // namespace

void catch_signals() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(number, &action, nullptr);
    }
}

HostSignal take_signal() {
    if (terminate_requested != 0) {
        terminate_requested = 0;
        return HostSignal::terminate;
    }
    if (interrupt_requested != 0) {
        interrupt_requested = 0;
        return HostSignal::interrupt;
    }
    return HostSignal::none;
}

PumpResult apply_signal(Keyboard& keyboard) {
    switch (take_signal()) {
        case HostSignal::terminate:
            return PumpResult::quit;
        case HostSignal::interrupt:
            keyboard.press_break();
            break;
        case HostSignal::none:
            break;
    }
    return PumpResult::keep_running;
}

}  // namespace linesketch
