#include "editor/cursor.h"

#include "editor/colours.h"
#include "editor/status_line.h"

namespace linesketch {

void home_cursor(EditorState& state, Screen& screen) {
    state.cursor_x = 160;
    state.cursor_y = 100;
    screen.plot_point(160, 100, colour_light_red);
    state.prev_x = state.cursor_x;
    state.prev_y = state.cursor_y;
}

void move_cursor(EditorState& state, const KeyText& key) {
    if (is_extended_key(key, scan_left) && state.cursor_x > 5) {
        state.cursor_x -= grid_pitch;
    }
    if (is_extended_key(key, scan_right) && state.cursor_x < 315) {
        state.cursor_x += grid_pitch;
    }
    if (is_extended_key(key, scan_up) && state.cursor_y > 5) {
        state.cursor_y -= grid_pitch;
    }
    if (is_extended_key(key, scan_down) && state.cursor_y < 195) {
        state.cursor_y += grid_pitch;
    }
}

void repaint_cursor(EditorState& state, Screen& screen) {
    // The pixel left behind becomes a grid dot, whatever it showed before.
    screen.plot_point(state.prev_x, state.prev_y, colour_dark_grey);
    if (state.anchored == 1) {
        state.cursor_color = colour_light_blue;
    }
    if (state.anchored == 0) {
        state.cursor_color = colour_light_red;
    }
    screen.plot_point(state.cursor_x, state.cursor_y, round_to_int(state.cursor_color));
    screen.plot_point(state.anchor_x, state.anchor_y, colour_light_blue);
    state.prev_x = state.cursor_x;
    state.prev_y = state.cursor_y;
    wipe_message_area(state, screen);
    show_status(state, screen);
}

}  // namespace linesketch
