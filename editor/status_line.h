#pragma once

#include <string_view>

#include "editor/editor_state.h"
#include "platform/screen.h"

namespace linesketch {

// Called on every pass, after a cursor repaint and by the clear command:
// "X: " and the x in yellow, "  Y: " and the y in light cyan, then five spaces
// that blank whatever a longer earlier text left. Leaves the colour at 11 and
// the text position at row 2, column 1.
void show_status(EditorState& state, Screen& screen);

// Called when the cursor moves and when a segment is completed: blanks
// columns 13 to 40 of row 1, where messages stand, in whatever colour is set.
void wipe_message_area(EditorState& state, Screen& screen);

// Called after a save and when the table is full: blanks columns 19 to 28
// and shows the word framed by light-grey colons from column 29. What a longer
// message before it left beyond its closing colon is blanked too.
void show_message(EditorState& state, Screen& screen, std::string_view word, int colour);

}  // namespace linesketch
