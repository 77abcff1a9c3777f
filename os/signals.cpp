// What a signal does to the editor, the same on every system; how signals
// are caught is each system's own (signals_posix.cpp, signals_windows.cpp).

#include "os/signals.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>

namespace linesketch {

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

namespace {

// The innermost step that lives; steps live in nested scopes of one thread.
EndingStep* next_step = nullptr;

}  // namespace

EndingStep::EndingStep(std::function<int(int)> step) : step_(std::move(step)), later_(next_step) {
    next_step = this;
}

EndingStep::~EndingStep() {
    next_step = later_;
}

void end_at_once(int status) {
    // Each step is taken off before it runs: one that ends up here again
    // leaves the rest to this second call.
    while (EndingStep* step = next_step) {
        next_step = step->later_;
        status = step->step_(status);
    }
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace linesketch
