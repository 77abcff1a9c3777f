#pragma once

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

// The editor's own keys that do what a pointer action asks from where the
// cursor stands: the arrows to the nearest grid point, left or right first,
// then up or down, one step a key; then a space for mark_at. Nothing for
// undo and redo.
std::vector<KeyText> pointer_keys(const EditorState& state, const HostAction& action);

// Called between two passes for an action a host asked for: undo and redo
// change the table and the screen at once; the pointer's keys are put first
// in the queue, so that the next passes play them as if typed.
void apply_host_action(EditHistory& history, EditorState& state, Platform& platform,
                       const HostAction& action);

}  // namespace linesketch
