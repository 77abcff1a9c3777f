#include "editor/history.h"

#include "editor/canvas.h"
#include "editor/colours.h"
#include "editor/enter_picture.h"
#include "editor/status_line.h"
#include "save/picture_file.h"

namespace linesketch {

namespace {

bool has_start_point(const EditorState& state) {
    return state.anchor_x != -1 || state.anchor_y != -1;
}

void push_undo(EditHistory& history, std::vector<PictureSegment> table) {
    history.undo_tables.push_back(std::move(table));
    if (history.undo_tables.size() > history_limit) {
        history.undo_tables.pop_front();
    }
}

void set_table(EditorState& state, const std::vector<PictureSegment>& table, Platform& platform) {
    state.segments = segment_table(table);
    if (DrawingKeeper* keeper = platform.keeper()) {
        keeper->table_changed(picture_text(state.segments),
                              round_to_int(state.segments.segment_count));
    }
}

void let_go_of_start_point(EditorState& state) {
    state.anchored = 0;
    state.anchor_x = -1;
    state.anchor_y = -1;
}

}  // namespace

void record_edit(EditHistory& history, const EditMark& before, const EditorState& state) {
    const bool table_changed = state.segments.segment_count != before.segment_count;
    if (table_changed) {
        push_undo(history, table_segments(state.segments, before.segment_count));
    }
    if (table_changed || state.anchor_x != before.anchor_x || state.anchor_y != before.anchor_y) {
        history.redo_steps.clear();
    }
}

void undo_change(EditHistory& history, EditorState& state, Platform& platform) {
    if (has_start_point(state)) {
        history.redo_steps.push_back({true, state.anchor_x, state.anchor_y, {}});
        let_go_of_start_point(state);
    } else if (!history.undo_tables.empty()) {
        history.redo_steps.push_back({false, -1, -1, table_segments(state.segments)});
        set_table(state, history.undo_tables.back(), platform);
        history.undo_tables.pop_back();
    } else {
        return;
    }
    repaint_picture(state, platform.screen());
}

void redo_change(EditHistory& history, EditorState& state, Platform& platform) {
    if (history.redo_steps.empty()) {
        return;
    }
    EditHistory::RedoStep step = std::move(history.redo_steps.back());
    history.redo_steps.pop_back();
    if (step.start_point) {
        state.anchored = 1;
        state.anchor_x = step.x;
        state.anchor_y = step.y;
    } else {
        push_undo(history, table_segments(state.segments));
        let_go_of_start_point(state);
        set_table(state, step.table, platform);
    }
    repaint_picture(state, platform.screen());
}

void repaint_picture(EditorState& state, Screen& screen) {
    screen.clear_screen();
    paint_canvas(screen);
    plot_segments(state.segments, screen);
    state.cursor_color = state.anchored == 1 ? colour_light_blue : colour_light_red;
    screen.plot_point(state.cursor_x, state.cursor_y, round_to_int(state.cursor_color));
    screen.plot_point(state.anchor_x, state.anchor_y, colour_light_blue);
    state.prev_x = state.cursor_x;
    state.prev_y = state.cursor_y;
    state.end_x = -1;
    state.end_y = -1;
    state.message_end = 0;  // the cleared screen holds no message
    show_status(state, screen);
}

}  // namespace linesketch
