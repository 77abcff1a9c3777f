#pragma once

#include "editor/editor_state.h"
#include "platform/platform.h"

namespace linesketch {

inline constexpr std::size_t file_name_length = 8;

// Called by the save command: asks on row 1 for a name of 1 to 8 printable
// characters, with Backspace, until Enter. There is no way to cancel; only
// Ctrl+Break leaves it. Returns the name as typed and leaves the colour at 15.
const std::string& prompt_file_name(EditorState& state, Platform& platform);

}  // namespace linesketch
