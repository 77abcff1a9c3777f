#include "editor/save_command.h"

#include "editor/colours.h"
#include "editor/file_name_prompt.h"
#include "editor/status_line.h"
#include "save/picture_file.h"

namespace linesketch {

void save_picture(EditorState& state, Platform& platform) {
    prompt_file_name(state, platform);
    state.file_name += ".bas";
    const FileResult result = write_picture_file(platform.files(), state.file_name, state.segments);
    Screen& screen = platform.screen();
    if (result.ok) {
        if (DrawingKeeper* keeper = platform.keeper()) {
            keeper->table_saved();
        }
        show_message(state, screen, "SAVED", colour_light_green);
    } else {
        show_message(state, screen, "NOT SAVED", colour_light_red);
        platform.report_error("linesketch: not saved: " + result.reason);
    }
}

}  // namespace linesketch
