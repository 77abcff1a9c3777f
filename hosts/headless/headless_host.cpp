#include "hosts/headless/headless_host.h"

#include <utility>

#include "os/signals.h"

namespace linesketch {

PumpResult HeadlessHost::pump(const Screen& /*screen*/, Keyboard& keyboard) {
    if (apply_signal(keyboard) == PumpResult::quit) {
        return PumpResult::quit;
    }
    std::optional<ScriptStep> step = next_step_();
    if (!step) {
        return PumpResult::quit;
    }
    switch (step->kind) {
        case ScriptStep::Kind::key:
            keyboard.press_key(std::move(step->key));
            break;
        case ScriptStep::Kind::break_key:
            keyboard.press_break();
            break;
        case ScriptStep::Kind::idle:
            break;
    }
    return PumpResult::keep_running;
}

void HeadlessHost::wait_for_key(const Screen& /*screen*/, Keyboard& /*keyboard*/) {
    // A script's keys are pressed just before polls, so none fall in the
    // pause: the next key answers, and the end of the script does too.
    while (const std::optional<ScriptStep> step = next_step_()) {
        // Any signal answers too: the program ends either way.
        if (step->kind != ScriptStep::Kind::idle || take_signal() != HostSignal::none) {
            return;
        }
    }
}

}  // namespace linesketch
