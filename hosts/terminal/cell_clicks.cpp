/*
 * Turns presses on a terminal cell into picture positions. A press lists the grid points under the
 * cell, nearest its middle first, and stores the cell, the step and the chosen point. A later
 * press on that cell advances the step, and a mark there reuses the point.
 */
#include "hosts/terminal/cell_clicks.h"

#include <algorithm>
#include <cstdlib>

#include "platform/screen.h"
#include "save/segment_table.h"

namespace linesketch {
namespace {

constexpr int pitch = static_cast<int>(grid_pitch);

// The grid's places along one axis from first to last: pitch to size -
// pitch, as the arrow keys keep the cursor.
std::vector<int> grid_places(int first, int last, int size) {
    std::vector<int> places;
    // Rounds first up to a multiple of pitch, and at least to pitch itself: with a pitch of 5, 7
    // gives 10 and 0 gives 5.
    for (int at = std::max((first + pitch - 1) / pitch * pitch, pitch);
         at <= std::min(last, size - pitch); at += pitch) {
        places.push_back(at);
    }
    return places;
}

}  // namespace

std::vector<PicturePixel> grid_points_in(const PictureSpan& span, PicturePixel middle) {
    std::vector<PicturePixel> points;
    for (const int y : grid_places(span.first.y, span.last.y, Screen::height)) {
        for (const int x : grid_places(span.first.x, span.last.x, Screen::width)) {
            points.push_back({x, y});
        }
    }
    if (points.empty()) {
        return {middle};
    }
    const auto distance = [middle](PicturePixel p) {
        return std::abs(p.x - middle.x) + std::abs(p.y - middle.y);
    };
    // Stable, so equally distant points stay in row order and step_ means the same point at each
    // press.
    std::stable_sort(points.begin(), points.end(),
                     [&](PicturePixel a, PicturePixel b) { return distance(a) < distance(b); });
    return points;
}

PicturePixel CellClicks::press(int column, int row, const TerminalRenderer& renderer) {
    const std::vector<PicturePixel> points =
        grid_points_in(renderer.picture_span(column, row), renderer.picture_pixel(column, row));
    const bool again = pressed_ && column == column_ && row == row_;
    // The list always holds at least middle, so the modulo never divides by zero; three points
    // give steps 0, 1, 2, 0.
    step_ = again ? (step_ + 1) % points.size() : 0;
    pressed_ = true;
    column_ = column;
    row_ = row;
    at_ = points[step_];
    return at_;
}

PicturePixel CellClicks::mark(int column, int row, const TerminalRenderer& renderer) const {
    if (pressed_ && column == column_ && row == row_) {
        return at_;
    }
    return renderer.picture_pixel(column, row);
}

}  // namespace linesketch
