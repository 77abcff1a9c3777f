#include "editor/clear.h"

#include "editor/canvas.h"
#include "editor/cursor.h"
#include "editor/status_line.h"

namespace linesketch {

void clear_picture(EditorState& state, Screen& screen) {
    screen.clear_screen();
    paint_canvas(screen);
    state.anchored = 0;
    home_cursor(state, screen);
    state.anchor_x = -1;
    state.anchor_y = -1;
    state.end_x = -1;
    state.end_y = -1;
    // The old slots stay as they are; new segments overwrite them from slot 1.
    state.segments.segment_count = 0;
    state.message_end = 0;  // the cleared screen holds no message
    show_status(state, screen);
}

}  // namespace linesketch
