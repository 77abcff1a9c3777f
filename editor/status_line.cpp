#include "editor/status_line.h"

#include <string>

#include "editor/colours.h"
#include "platform/number_text.h"

namespace linesketch {

void show_status(EditorState& state, Screen& screen) {
    NumberBuffer number;
    screen.set_text_color(colour_yellow);
    screen.locate(1, 1);
    screen.write_text("X: ", false);
    screen.write_text(number_text(state.cursor_x, number), false);
    screen.set_text_color(colour_light_cyan);
    screen.write_text("  Y: ", false);
    screen.write_text(number_text(state.cursor_y, number), false);
    screen.write_text("     ", true);
}

void wipe_message_area(EditorState& state, Screen& screen) {
    screen.locate(1, 13);
    screen.write_text("                            ", false);
    state.message_end = 0;
}

void show_message(EditorState& state, Screen& screen, std::string_view word, int colour) {
    // "          :" starts at column 19, so the word starts at column 30.
    const int end = 30 + static_cast<int>(word.size());
    if (state.message_end > end) {
        // Only the cells an earlier message painted: the grid dots beside a
        // message that follows none stay as they are.
        screen.locate(1, end + 1);
        screen.write_text(std::string(static_cast<std::size_t>(state.message_end - end), ' '),
                          false);
    }
    state.message_end = end;
    screen.locate(1, 19);
    screen.set_text_color(colour_light_grey);
    screen.write_text("          :", false);
    screen.set_text_color(colour);
    screen.write_text(word, false);
    screen.set_text_color(colour_light_grey);
    screen.write_text(":", true);
}

}  // namespace linesketch
