#include "hosts/headless/headless_host.h"

#include <array>
#include <string_view>
#include <utility>

#include "os/signals.h"

namespace linesketch {

std::optional<StepCode> HeadlessHost::next_code() {
    if (script_ != nullptr) {
        return script_->next_code();
    }
    // The function is asked only when a poll needs the step: a caller may
    // watch for the end of its keys.
    if (!next_step_) {
        return std::nullopt;
    }
    const std::optional<ScriptStep> step = next_step_();
    return step ? std::optional(code_of(*step)) : std::nullopt;
}

PumpResult HeadlessHost::pump(const Screen& /*screen*/, Keyboard& keyboard) {
    if (apply_signal(keyboard) == PumpResult::quit) {
        return PumpResult::quit;
    }
    const std::optional<StepCode> code = next_code();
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
    } else if (*code == undo_code) {
        keyboard.press_action({HostAction::Kind::undo});
    } else if (*code == redo_code) {
        keyboard.press_action({HostAction::Kind::redo});
    } else if (*code == reopen_code) {
        keyboard.press_action({HostAction::Kind::reopen});
    }
    return PumpResult::keep_running;
}

void HeadlessHost::wait_for_key(const Screen& /*screen*/, Keyboard& /*keyboard*/) {
    // A script's keys are pressed just before polls, so none fall in the
    // pause: the next key answers, and the end of the script does too.
    for (;;) {
        const std::optional<StepCode> code = next_code();
        // Any signal answers too: the program ends either way.
        if (!code || *code != idle_code || take_signal() != HostSignal::none) {
            return;
        }
    }
}

}  // namespace linesketch
