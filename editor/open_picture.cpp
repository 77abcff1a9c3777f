#include "editor/open_picture.h"

#include <algorithm>
#include <cstddef>

#include "editor/colours.h"
#include "editor/status_line.h"

namespace linesketch {

void enter_segments(EditorState& state, Screen& screen,
                    const std::vector<PictureSegment>& segments) {
    SegmentTable& table = state.segments;
    const std::size_t count = std::min(segments.size(), static_cast<std::size_t>(segment_capacity));
    for (std::size_t i = 0; i < count; ++i) {
        const auto x1 = static_cast<float>(segments[i].x1);
        const auto y1 = static_cast<float>(segments[i].y1);
        const auto x2 = static_cast<float>(segments[i].x2);
        const auto y2 = static_cast<float>(segments[i].y2);
        screen.plot_point(x1, y1, colour_light_blue);
        screen.plot_point(x2, y2, colour_light_blue);
        screen.plot_line(x1, y1, x2, y2, colour_light_green);
        const std::size_t slot = i + 1;
        table.seg_x1[slot] = x1;
        table.seg_y1[slot] = y1;
        table.seg_x2[slot] = x2;
        table.seg_y2[slot] = y2;
    }
    table.segment_count = static_cast<float>(count);
    // The segments may have crossed the cursor and the status text; both
    // are shown on top, as after start-up.
    screen.plot_point(state.cursor_x, state.cursor_y, colour_light_red);
    show_status(state, screen);
}

}  // namespace linesketch
