/*
 * Finds the first pixel where two screens differ, and builds a wanted screen to compare against
 * from a list of segments. The wanted screen is drawn in layers: graphics mode and canvas, then
 * the segments, the cursor, the start point and the status text, so the order of the calls settles
 * what shows where layers meet.
 */
#include "support/screen_compare.h"

#include "editor/canvas.h"
#include "editor/editor_state.h"
#include "editor/status_line.h"

namespace linesketch::testing {

std::string first_difference(const Screen& got, const Screen& wanted) {
    // Rows go outside and columns inside, so of differences at (5, 0) and (0, 1) the first is
    // reported.
    for (int y = 0; y < Screen::height; ++y) {
        for (int x = 0; x < Screen::width; ++x) {
            if (got.pixel(x, y) != wanted.pixel(x, y)) {
                return "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                       std::to_string(got.pixel(x, y)) + ", not " +
                       std::to_string(wanted.pixel(x, y));
            }
        }
    }
    return "";
}

Screen table_screen_by_rule(const std::vector<PictureSegment>& segments, float x, float y,
                            std::optional<std::pair<float, float>> start) {
    EditorState state;
    state.cursor_x = x;
    state.cursor_y = y;
    Screen screen;
    screen.enter_graphics_mode();
    paint_canvas(screen);
    for (const PictureSegment& s : segments) {
        screen.plot_point(static_cast<float>(s.x1), static_cast<float>(s.y1), 9);
        screen.plot_point(static_cast<float>(s.x2), static_cast<float>(s.y2), 9);
        screen.plot_line(static_cast<float>(s.x1), static_cast<float>(s.y1),
                         static_cast<float>(s.x2), static_cast<float>(s.y2), 10);
    }
    screen.plot_point(x, y, start ? 9 : 12);
    if (start) {
        screen.plot_point(start->first, start->second, 9);
    }
    show_status(state, screen);
    return screen;
}

}  // namespace linesketch::testing
