#pragma once

#include <array>

namespace linesketch {

inline constexpr int segment_capacity = 100;

// Every point lies on the grid of this pitch, in pixels, which is also the
// cursor's step.
inline constexpr float grid_pitch = 5;

// The stored segments, in order of entry, as the picture file writes them
// and reads them back. Slot 0 is never used: the n-th segment since start or
// since the last clear lives in slot n.
struct SegmentTable {
    using Column = std::array<float, segment_capacity + 1>;
    Column seg_x1{};
    Column seg_y1{};
    Column seg_x2{};
    Column seg_y2{};
    float segment_count = 0;
};

}  // namespace linesketch
