#include "editor/status_line.h"

#include "editor/colours.h"
#include "platform/number_text.h"

namespace linesketch {

void show_status(const EditorState& state, Screen& screen) {
    screen.locate(1, 1);
    screen.set_text_color(colour_yellow);
    screen.write_text("X: ", false);
    screen.write_text(number_text(state.cursor_x), false);
    screen.set_text_color(colour_light_cyan);
    screen.write_text("  Y: ", false);
    screen.write_text(number_text(state.cursor_y), false);
    screen.write_text("     ", true);
}

void wipe_message_area(Screen& screen) {
    screen.locate(1, 13);
    screen.write_text("                            ", false);
}

void show_message(Screen& screen, std::string_view word, int colour) {
    screen.locate(1, 19);
    screen.set_text_color(colour_light_grey);
    screen.write_text("          :", false);
    screen.set_text_color(colour);
    screen.write_text(word, false);
    screen.set_text_color(colour_light_grey);
    screen.write_text(":", true);
}

}  // namespace linesketch
