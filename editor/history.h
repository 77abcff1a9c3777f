#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "editor/editor_state.h"
#include "platform/platform.h"
#include "save/picture_reader.h"

namespace linesketch {

// How many changes undo can take back; older ones are forgotten, so that a
// long session's history stays within some megabytes.
inline constexpr std::size_t history_limit = 1000;

// What undo and redo work from: the tables the changes left behind. The
// editor's own keys never read it; a host's undo and redo do.
struct EditHistory {
    // The table before each change that undo can take back, oldest first.
    std::deque<std::vector<PictureSegment>> undo_tables;
    // What redo puts back, the next at the back: a start point let go by
    // undo, or a table that undo replaced.
    struct RedoStep {
        bool start_point = false;
        float x = -1;
        float y = -1;
        std::vector<PictureSegment> table;
    };
    std::vector<RedoStep> redo_steps;
};

// What a pass may change that the history follows, taken before the pass.
struct EditMark {
    float segment_count = 0;
    float anchor_x = -1;
    float anchor_y = -1;
};

inline EditMark edit_mark(const EditorState& state) {
    return {state.segments.segment_count, state.anchor_x, state.anchor_y};
}

// Called after every pass: a stored segment or a clear of a table that held
// any becomes a step undo can take back; any change of the table or the
// start point ends what redo could put back.
void record_edit(EditHistory& history, const EditMark& before, const EditorState& state);

// Called for a host's undo: a fixed start point is let go; otherwise the
// table goes back to what it was before its last change (a stored segment
// is removed, a clear comes undone whole). Nothing happens when there is
// nothing to take back.
void undo_change(EditHistory& history, EditorState& state, Platform& platform);

// Called for a host's redo: puts back what the last undo took, until a new
// change.
void redo_change(EditHistory& history, EditorState& state, Platform& platform);

// Paints the screen as opening a picture of the table paints it, but with
// the cursor where it is and the start point, if one is fixed, marked: the
// canvas, each segment, the cursor, the start point, a blank message area
// and the status text. Ends the cursor's trail: the cursor counts as painted.
void repaint_picture(EditorState& state, Screen& screen);

}  // namespace linesketch
