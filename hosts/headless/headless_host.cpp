#include "hosts/headless/headless_host.h"

#include <array>
#include <string_view>

#include <utility>

#include "os/signals.h"

namespace linesketch {

PumpResult HeadlessHost::pump(const Screen& /*screen*/, Keyboard& keyboard) {
    if (apply_signal(keyboard) == PumpResult::quit) {
        return PumpResult::quit;
    }
    if (script_) {
        const std::optional<KeyCode> code = script_->next();
        if (!code) {
            return PumpResult::quit;
        }
        // The key's bytes straight into the queue, with no string between.
        if (*code < 256) {
            const char text = static_cast<char>(*code);
            keyboard.press_key(std::string_view(&text, 1));
        } else if (*code < break_code) {
            const std::array<char, 2> text{'\0', static_cast<char>(*code - 256)};
            keyboard.press_key(std::string_view(text.data(), text.size()));
        } else if (*code == break_code) {
            keyboard.press_break();
        }
        return PumpResult::keep_running;
    }
    std::optional<ScriptStep> step = next_step_();
    if (!step) {
        return PumpResult::quit;
    }
    switch (step->kind) {
        case ScriptStep::Kind::key:
            keyboard.press_key(step->key);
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
    for (;;) {
        bool idle = false;
        if (script_) {
            const std::optional<KeyCode> code = script_->next();
            if (!code) {
                return;
            }
            idle = *code == idle_code;
        } else {
            const std::optional<ScriptStep> step = next_step_();
            if (!step) {
                return;
            }
            idle = step->kind == ScriptStep::Kind::idle;
        }
        // Any signal answers too: the program ends either way.
        if (!idle || take_signal() != HostSignal::none) {
            return;
        }
    }
}

}  // namespace linesketch
