#include "editor/segments.h"

#include <cstddef>

#include "editor/colours.h"
#include "editor/status_line.h"

namespace linesketch {

void mark_point(EditorState& state, Screen& screen) {
    SegmentTable& table = state.segments;
    if (state.anchor_x == -1 && state.anchor_y == -1) {
        // The table has no slot for a 101st segment. Refusing its start point
        // keeps the screen showing only what a save would write.
        if (table.segment_count >= segment_capacity) {
            show_message(state, screen, "FULL", colour_light_red);
            return;
        }
        state.anchored = 1;
        state.anchor_x = state.cursor_x;
        state.anchor_y = state.cursor_y;
        screen.plot_point(state.anchor_x, state.anchor_y, colour_light_blue);
        return;
    }
    state.anchored = 0;
    state.end_x = state.cursor_x;
    state.end_y = state.cursor_y;
    screen.plot_point(state.end_x, state.end_y, colour_light_blue);
    screen.plot_line(state.anchor_x, state.anchor_y, state.end_x, state.end_y, colour_light_green);
    table.segment_count += 1;
    const auto slot = static_cast<std::size_t>(round_to_int(table.segment_count));
    table.seg_x1[slot] = state.anchor_x;
    table.seg_y1[slot] = state.anchor_y;
    table.seg_x2[slot] = state.end_x;
    table.seg_y2[slot] = state.end_y;
    screen.plot_point(state.cursor_x, state.cursor_y, colour_light_red);
    state.anchor_x = -1;
    state.anchor_y = -1;
    state.end_x = -1;
    state.end_y = -1;
    wipe_message_area(state, screen);
}

}  // namespace linesketch
