// What a signal does to the editor, the same on every system; how signals
// are caught is each system's own (signals_posix.cpp, signals_windows.cpp).

#include "os/signals.h"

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

}  // namespace linesketch
