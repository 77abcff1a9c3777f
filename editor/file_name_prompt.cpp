#include "editor/file_name_prompt.h"

#include "editor/colours.h"

namespace linesketch {

const std::string& prompt_file_name(EditorState& state, Platform& platform) {
    Screen& screen = platform.screen();
    screen.locate(1, 24);
    screen.set_text_color(colour_light_grey);
    screen.write_text(".bas", true);
    screen.locate(1, 1);
    screen.set_text_color(colour_red);
    screen.write_text("SAVE ", false);
    screen.set_text_color(colour_yellow);
    screen.locate(1, 6);
    // The label's eight trailing spaces blank the name field, columns 16 to 23.
    screen.write_text("File name:        ", false);
    screen.set_text_color(colour_white);
    state.file_name.clear();
    state.prompt_column = 16;

    for (;;) {
        screen.locate(1, round_to_int(state.prompt_column));
        state.key = platform.poll_key();
        const KeyText& key = state.key;
        if (!key.empty()) {
            const auto code = static_cast<unsigned char>(key[0]);
            if (code == key_backspace && !state.file_name.empty()) {
                state.file_name.pop_back();
                state.prompt_column -= 1;
                screen.locate(1, round_to_int(state.prompt_column));
                screen.write_text(" ", false);
                screen.locate(1, round_to_int(state.prompt_column));
            } else if (code >= 32 && code <= 126 && state.file_name.size() < file_name_length) {
                state.file_name += key;
                screen.write_text(key, true);
                state.prompt_column += 1;
            }
        }
        if (is_char_key(key, key_enter) && !state.file_name.empty()) {
            return state.file_name;
        }
    }
}

}  // namespace linesketch
