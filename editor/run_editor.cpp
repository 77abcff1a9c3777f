#include "editor/run_editor.h"

#include <optional>
#include <string>

#include "editor/canvas.h"
#include "editor/clear.h"
#include "editor/cursor.h"
#include "editor/enter_picture.h"
#include "editor/history.h"
#include "editor/host_actions.h"
#include "editor/save_command.h"
#include "editor/segments.h"
#include "editor/status_line.h"
#include "save/picture_file.h"
#include "save/picture_reader.h"

namespace linesketch {

void start_editor(EditorState& state, Platform& platform) {
    Screen& screen = platform.screen();
    screen.enter_graphics_mode();
    paint_canvas(screen);
    state.anchored = 0;
    home_cursor(state, screen);
    show_status(state, screen);
    state.anchor_x = -1;
    state.anchor_y = -1;
    state.end_x = -1;
    state.end_y = -1;
    state.segments.segment_count = 0;
}

void run_pass(EditorState& state, Platform& platform) {
    Screen& screen = platform.screen();
    // One key changes the table at most once, and every change (a stored
    // segment, a clear of a table that held any) changes the count.
    const float count_before = state.segments.segment_count;
    // The save prompt polls into the same key, so the rest of the pass sees
    // the Enter that closed it.
    state.key = platform.poll_pass_key();
    if (is_char_key(state.key, key_escape)) {
        platform.end_program();
    }
    if (is_char_key(state.key, 'S') || is_char_key(state.key, 's')) {
        save_picture(state, platform);
    }
    if (is_char_key(state.key, 'C') || is_char_key(state.key, 'c')) {
        clear_picture(state, screen);
    }
    show_status(state, screen);
    move_cursor(state, state.key);
    if (state.cursor_x != state.prev_x || state.cursor_y != state.prev_y) {
        repaint_cursor(state, screen);
    }
    if (is_char_key(state.key, ' ')) {
        mark_point(state, screen);
    }
    DrawingKeeper* keeper = platform.keeper();
    if (keeper != nullptr && state.segments.segment_count != count_before) {
        keeper->table_changed(picture_text(state.segments),
                              round_to_int(state.segments.segment_count));
    }
}

namespace {

// The editor as it starts with a picture opened: a new state, the picture
// entered, the cursor at home.
void open_picture(EditorState& state, Platform& platform,
                  const std::vector<PictureSegment>& opened) {
    state = EditorState{};
    start_editor(state, platform);
    enter_segments(state, platform.screen(), opened);
}

// The host's reopen: the drawing the keeper takes over opens as a picture
// named on the command line opens, with a history of its own.
void reopen_kept(HostActionState& actions, EditorState& state, Platform& platform) {
    DrawingKeeper* keeper = platform.keeper();
    if (keeper == nullptr) {
        return;
    }
    const std::optional<std::string> picture = keeper->take_over_kept();
    if (!picture) {
        return;
    }
    // The keeper takes over only pictures that this program wrote.
    const PictureReadResult read = read_picture(*picture);
    actions = HostActionState{};
    open_picture(state, platform, read.segments);
}

}  // namespace

void run_step(HostActionState& actions, EditorState& state, Platform& platform) {
    if (const std::optional<HostAction> action = platform.take_action()) {
        if (action->kind == HostAction::Kind::reopen) {
            reopen_kept(actions, state, platform);
        } else {
            apply_host_action(actions, state, platform, *action);
        }
        return;
    }
    const EditMark before = edit_mark(state);
    run_pass(state, platform);
    record_edit(actions.history, before, state);
    after_pass(actions, state, platform.screen());
}

namespace {

[[noreturn]] void run_passes(EditorState& state, Platform& platform) {
    HostActionState actions;
    for (;;) {
        run_step(actions, state, platform);
    }
}

}  // namespace

void run_editor(Platform& platform) {
    EditorState state;
    start_editor(state, platform);
    run_passes(state, platform);
}

void run_editor(Platform& platform, const std::vector<PictureSegment>& opened) {
    EditorState state;
    open_picture(state, platform, opened);
    if (DrawingKeeper* keeper = platform.keeper()) {
        keeper->table_opened(picture_text(state.segments));
    }
    run_passes(state, platform);
}

}  // namespace linesketch
