#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/screen.h"
#include "save/picture_reader.h"

namespace linesketch::testing {

// Empty when the two screens agree pixel for pixel, else the first that
// differs: "(x, y) is 9, not 12".
std::string first_difference(const Screen& got, const Screen& wanted);

// What undo and redo must leave on the screen, from the rule: the canvas,
// each segment as opening a picture plots it, the cursor at (x, y) in its
// colour, the start point, and the status text over a blank message area.
Screen table_screen_by_rule(const std::vector<PictureSegment>& segments, float x, float y,
                            std::optional<std::pair<float, float>> start);

}  // namespace linesketch::testing
