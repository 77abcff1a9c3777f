#include "editor/enter_picture.h"

#include <algorithm>
#include <cstddef>

#include "editor/colours.h"
#include "editor/status_line.h"

namespace linesketch {

void plot_segments(const SegmentTable& table, Screen& screen) {
    for (int slot = 1; slot <= static_cast<int>(table.segment_count); ++slot) {
        const auto i = static_cast<std::size_t>(slot);
        screen.plot_point(table.seg_x1[i], table.seg_y1[i], colour_light_blue);
        screen.plot_point(table.seg_x2[i], table.seg_y2[i], colour_light_blue);
        screen.plot_line(table.seg_x1[i], table.seg_y1[i], table.seg_x2[i], table.seg_y2[i],
                         colour_light_green);
    }
}

void enter_segments(EditorState& state, Screen& screen,
                    const std::vector<PictureSegment>& segments) {
    state.segments = segment_table(segments);
    plot_segments(state.segments, screen);
    // The segments may have crossed the cursor and the status text; both
    // are shown on top, as after start-up.
    screen.plot_point(state.cursor_x, state.cursor_y, colour_light_red);
    show_status(state, screen);
}

SegmentTable segment_table(const std::vector<PictureSegment>& segments) {
    SegmentTable table;
    const std::size_t count = std::min(segments.size(), static_cast<std::size_t>(segment_capacity));
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t slot = i + 1;
        table.seg_x1[slot] = static_cast<float>(segments[i].x1);
        table.seg_y1[slot] = static_cast<float>(segments[i].y1);
        table.seg_x2[slot] = static_cast<float>(segments[i].x2);
        table.seg_y2[slot] = static_cast<float>(segments[i].y2);
    }
    table.segment_count = static_cast<float>(count);
    return table;
}

std::vector<PictureSegment> table_segments(const SegmentTable& table) {
    return table_segments(table, table.segment_count);
}

std::vector<PictureSegment> table_segments(const SegmentTable& table, float count) {
    std::vector<PictureSegment> segments;
    const int last = std::clamp(round_to_int(count), 0, segment_capacity);
    segments.reserve(static_cast<std::size_t>(last));
    for (int slot = 1; slot <= last; ++slot) {
        const auto i = static_cast<std::size_t>(slot);
        segments.push_back({round_to_int(table.seg_x1[i]), round_to_int(table.seg_y1[i]),
                            round_to_int(table.seg_x2[i]), round_to_int(table.seg_y2[i])});
    }
    return segments;
}

}  // namespace linesketch
