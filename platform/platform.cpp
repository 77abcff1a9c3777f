#include "platform/platform.h"

#include <ostream>

namespace linesketch {

Platform::Platform(Host& host, FileSystem& files, std::ostream& errors, DrawingKeeper* keeper)
    : host_(host), files_(files), errors_(errors), keeper_(keeper) {}

void Platform::pump_host() {
    if (host_.pump(screen_, keyboard_) == PumpResult::quit) {
        end_program();
    }
    if (keyboard_.take_break()) {
        break_program();
    }
}

KeyText Platform::poll_key() {
    pump_host();
    return keyboard_.take_key();
}

KeyText Platform::poll_pass_key() {
    pump_host();
    return keyboard_.take_key_before_action();
}

// An ending never closes a file that is still open: closing stores what was
// written so far, and a picture cut short by a break or a signal must not
// replace a whole one. Its text goes with the file system.
void Platform::end_program() {
    host_.restore_display();
    throw ProgramExit{0};
}

void Platform::report_error(std::string_view line) {
    errors_ << line << '\n' << std::flush;
    host_.report(line);
}

void Platform::break_program() {
    keyboard_.discard_keys();
    screen_.write_text("*Break*", false);
    if (host_.can_ask_for_key()) {
        screen_.write_text("", true);
        screen_.write_text("Hit any key to return to system", false);
        host_.wait_for_key(screen_, keyboard_);
    }
    end_program();
}

}  // namespace linesketch
