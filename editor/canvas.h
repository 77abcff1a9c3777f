#pragma once

#include "platform/screen.h"

namespace linesketch {

// Called at start-up and by the clear command: the yellow bottom ruler, the
// light-cyan left ruler and the dark-grey dot grid over what the screen holds.
// Leaves the text colour at 8.
void paint_canvas(Screen& screen);

}  // namespace linesketch
