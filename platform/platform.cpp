#include "platform/platform.h"

#include <ostream>

namespace linesketch {

Platform::Platform(Host& host, FileSystem& files, std::ostream& errors, DrawingKeeper* keeper)
    : host_(host), files_(files), errors_(errors), keeper_(keeper) {}

KeyText Platform::poll_key() {
    if (host_.pump(screen_, keyboard_) == PumpResult::quit) {
        end_program();
    }
    if (keyboard_.take_break()) {
        break_program();
    }
    return keyboard_.take_key();
}

void Platform::end_program() {
    if (files_.file_open()) {
        files_.close_file();
    }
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
    if (files_.file_open()) {
        files_.close_file();
    }
    if (host_.can_ask_for_key()) {
        screen_.write_text("", true);
        screen_.write_text("Hit any key to return to system", false);
        host_.wait_for_key(screen_, keyboard_);
    }
    end_program();
}

}  // namespace linesketch
