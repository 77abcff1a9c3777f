#pragma once

#include "editor/editor_state.h"
#include "platform/screen.h"

namespace linesketch {

// Called at start-up and by the clear command: the cursor and its previous
// position at (160, 100), plotted light red.
void home_cursor(EditorState& state, Screen& screen);

// Called on every pass: an arrow key moves the cursor 5 pixels within
// 5..315 x 5..195; any other key leaves it where it is.
void move_cursor(EditorState& state, const KeyText& key);

// Called when the cursor differs from where it was last painted: the pixel it
// left turns grid grey, the cursor and any start point are plotted again and
// the message area and status text are rewritten.
void repaint_cursor(EditorState& state, Screen& screen);

}  // namespace linesketch
