#pragma once

#include "editor/editor_state.h"
#include "platform/screen.h"

namespace linesketch {

// Called when the pass's key is "C" or "c": the screen exactly as at start-up,
// no start point and an empty table. There is no confirmation.
void clear_picture(EditorState& state, Screen& screen);

}  // namespace linesketch
