#include "editor/host_actions.h"

#include <algorithm>

namespace linesketch {

namespace {

// The cursor's bounds, as the arrow keys keep it.
constexpr int smallest = 5;
constexpr int largest_x = 315;
constexpr int largest_y = 195;

int nearest_on_grid(int pixel, int largest) {
    constexpr int pitch = static_cast<int>(grid_pitch);
    const int inside = std::clamp(pixel, 0, largest + pitch);
    return std::clamp((inside + pitch / 2) / pitch * pitch, smallest, largest);
}

}  // namespace

GridPoint nearest_grid_point(int x, int y) {
    return {nearest_on_grid(x, largest_x), nearest_on_grid(y, largest_y)};
}

std::vector<KeyText> pointer_keys(const EditorState& state, const HostAction& action) {
    std::vector<KeyText> keys;
    if (action.kind != HostAction::Kind::move_to && action.kind != HostAction::Kind::mark_at) {
        return keys;
    }
    const GridPoint target = nearest_grid_point(action.x, action.y);
    constexpr int pitch = static_cast<int>(grid_pitch);
    const int x = round_to_int(state.cursor_x);
    const int y = round_to_int(state.cursor_y);
    const int across = (target.x - x) / pitch;
    const int down = (target.y - y) / pitch;
    keys.reserve(static_cast<std::size_t>(std::abs(across) + std::abs(down) + 1));
    keys.insert(keys.end(), static_cast<std::size_t>(std::abs(across)),
                extended_key(across < 0 ? scan_left : scan_right));
    keys.insert(keys.end(), static_cast<std::size_t>(std::abs(down)),
                extended_key(down < 0 ? scan_up : scan_down));
    if (action.kind == HostAction::Kind::mark_at) {
        keys.push_back(char_key(' '));
    }
    return keys;
}

void apply_host_action(EditHistory& history, EditorState& state, Platform& platform,
                       const HostAction& action) {
    switch (action.kind) {
        case HostAction::Kind::undo:
            undo_change(history, state, platform);
            break;
        case HostAction::Kind::redo:
            redo_change(history, state, platform);
            break;
        case HostAction::Kind::move_to:
        case HostAction::Kind::mark_at:
            platform.keyboard().press_keys_first(pointer_keys(state, action));
            break;
    }
}

}  // namespace linesketch
