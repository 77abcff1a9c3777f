#pragma once

#include "editor/editor_state.h"
#include "platform/platform.h"

namespace linesketch {

// Called when the pass's key is "S" or "s": asks for a name, writes the
// picture to it with ".bas" appended and reports on row 1. A save that fails
// shows "NOT SAVED", says why on standard error and changes nothing else.
void save_picture(EditorState& state, Platform& platform);

}  // namespace linesketch
