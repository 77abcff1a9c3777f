#pragma once

#include <cstddef>
#include <vector>

#include "platform/screen.h"

namespace linesketch {

// A rectangle of the screen's pixels.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// Where now differs from before, so that the window sends only that: one
// rectangle for each run of changed rows, as wide as the changes in it
// (a cursor's step and the status line apart). Past most rectangles the
// nearest ones merge. Nothing when nothing changed.
std::vector<ScreenRect> changed_rects(const Screen::Pixels& before, const Screen::Pixels& now,
                                      std::size_t most = 8);

}  // namespace linesketch
