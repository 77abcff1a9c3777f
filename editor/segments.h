#pragma once

#include "editor/editor_state.h"
#include "platform/screen.h"

namespace linesketch {

// Called when the pass's key is a single space. With no start point it fixes
// one at the cursor; otherwise it completes the segment, plots it light green
// and stores it in the next slot. Once 100 segments are stored it fixes no new
// start point and shows "FULL" instead.
void mark_point(EditorState& state, Screen& screen);

}  // namespace linesketch
