#pragma once

#include <vector>

#include "editor/editor_state.h"
#include "editor/host_actions.h"
#include "platform/platform.h"
#include "save/picture_reader.h"

namespace linesketch {

// Called once when the program starts: graphics mode, canvas, the cursor at
// home, the status text and an empty table.
void start_editor(EditorState& state, Platform& platform);

// Called for each keyboard poll: reads at most one key and hands it to the
// commands in their fixed order (Esc, S/s, C/c, status text, arrows, cursor
// repaint, space). Never waits.
void run_pass(EditorState& state, Platform& platform);

// Called for each turn of the main loop: the host's action waiting before
// any key (undo, redo, the pointer) is applied, or else one pass runs, and
// the history follows what it changed (and the picture is painted again
// after the pointer's steps). The actions run between passes, so that each
// pass stays exactly as its key makes it.
void run_step(HostActionState& actions, EditorState& state, Platform& platform);

// The program's whole life: start-up, then passes until Esc or Ctrl+Break
// ends the program through end_program, which does not return.
[[noreturn]] void run_editor(Platform& platform);

// The same with a picture opened: its segments are entered after start-up,
// before the first pass (see enter_segments).
[[noreturn]] void run_editor(Platform& platform, const std::vector<PictureSegment>& opened);

}  // namespace linesketch
