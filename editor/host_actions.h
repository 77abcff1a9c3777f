#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "editor/editor_state.h"
#include "editor/history.h"
#include "platform/host_action.h"
#include "platform/platform.h"

namespace linesketch {

// The grid point within the cursor's bounds nearest to a pixel.
struct GridPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const GridPoint&, const GridPoint&) = default;
};
GridPoint nearest_grid_point(int x, int y);

// Where the pointer's button went down, while it is held.
struct PointerHold {
    std::optional<GridPoint> pressed;
    bool dragging = false;  // it has left that grid point: a segment is under way
};

// What the host's actions remember between them: the history for undo and
// redo, the pointer's button, and how many of the pointer's keys are still
// to be played before the picture is painted again.
struct HostActionState {
    EditHistory history;
    PointerHold pointer;
    std::size_t keys_before_repaint = 0;
};

// The editor's own keys that take the cursor from one grid point to another:
// the arrows, left or right first, then up or down, one step a key.
std::vector<KeyText> keys_between(GridPoint from, GridPoint to);

// The same from where the cursor stands.
std::vector<KeyText> keys_to(const EditorState& state, GridPoint target);

// The editor's own keys that do what a pointer action asks (nothing for undo
// and redo): a press goes to the nearest grid point; the first drag off it
// presses space there and goes on; each later drag goes on; a release after
// a drag goes there and presses space; a mark goes and presses space.
std::vector<KeyText> pointer_keys(PointerHold& pointer, const EditorState& state,
                                  const HostAction& action);

// Called between two passes for an action a host asked for: undo and redo
// change the table and the screen at once; the pointer's keys are put first
// in the queue, so that the next passes play them as if typed. A reopen is
// the editor's own (run_step), which opens a picture as it starts with one.
void apply_host_action(HostActionState& actions, EditorState& state, Platform& platform,
                       const HostAction& action);

// Called after every pass. Once the pass has played the pointer's last
// arrow, the picture is painted again as opening it paints it, so that no
// stored segment shows the grid's dots where the cursor went on its way;
// the state and the top row stay as that arrow left them, and a space
// after it plays as typed.
void after_pass(HostActionState& actions, EditorState& state, Screen& screen);

}  // namespace linesketch
