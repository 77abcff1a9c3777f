#include "editor/host_actions.h"

#include <algorithm>
#include <cstdlib>

#include "editor/status_line.h"

namespace linesketch {

namespace {

// The cursor's bounds, as the arrow keys keep it.
constexpr int smallest = 5;
constexpr int largest_x = 315;
constexpr int largest_y = 195;
constexpr int pitch = static_cast<int>(grid_pitch);

int nearest_on_grid(int pixel, int largest) {
    const int inside = std::clamp(pixel, 0, largest + pitch);
    return std::clamp((inside + pitch / 2) / pitch * pitch, smallest, largest);
}

}  // namespace

GridPoint nearest_grid_point(int x, int y) {
    return {nearest_on_grid(x, largest_x), nearest_on_grid(y, largest_y)};
}

std::vector<KeyText> keys_between(GridPoint from, GridPoint to) {
    const int across = (to.x - from.x) / pitch;
    const int down = (to.y - from.y) / pitch;
    std::vector<KeyText> keys;
    keys.reserve(static_cast<std::size_t>(std::abs(across) + std::abs(down) + 1));
    keys.insert(keys.end(), static_cast<std::size_t>(std::abs(across)),
                extended_key(across < 0 ? scan_left : scan_right));
    keys.insert(keys.end(), static_cast<std::size_t>(std::abs(down)),
                extended_key(down < 0 ? scan_up : scan_down));
    return keys;
}

std::vector<KeyText> keys_to(const EditorState& state, GridPoint target) {
    return keys_between({round_to_int(state.cursor_x), round_to_int(state.cursor_y)}, target);
}

std::vector<KeyText> pointer_keys(PointerHold& pointer, const EditorState& state,
                                  const HostAction& action) {
    const GridPoint point = nearest_grid_point(action.x, action.y);
    std::vector<KeyText> keys;
    switch (action.kind) {
        case HostAction::Kind::undo:
        case HostAction::Kind::redo:
        case HostAction::Kind::reopen:
            break;
        case HostAction::Kind::press:
            pointer = {point, false};
            keys = keys_to(state, point);
            break;
        case HostAction::Kind::drag:
            if (!pointer.pressed || (!pointer.dragging && point == *pointer.pressed)) {
                break;
            }
            if (!pointer.dragging) {
                // The segment starts where the button went down, which the
                // press took the cursor to.
                keys = keys_to(state, *pointer.pressed);
                keys.push_back(char_key(' '));
                const std::vector<KeyText> on = keys_between(*pointer.pressed, point);
                keys.insert(keys.end(), on.begin(), on.end());
                pointer.dragging = true;
                break;
            }
            keys = keys_to(state, point);
            break;
        case HostAction::Kind::release:
            if (pointer.pressed && pointer.dragging) {
                keys = keys_to(state, point);
                keys.push_back(char_key(' '));
            }
            pointer = {};
            break;
        case HostAction::Kind::mark:
            pointer = {};
            keys = keys_to(state, point);
            keys.push_back(char_key(' '));
            break;
    }
    return keys;
}

void apply_host_action(HostActionState& actions, EditorState& state, Platform& platform,
                       const HostAction& action) {
    switch (action.kind) {
        case HostAction::Kind::undo:
            undo_change(actions.history, state, platform);
            break;
        case HostAction::Kind::redo:
            redo_change(actions.history, state, platform);
            break;
        case HostAction::Kind::reopen:
            // The editor opens the picture itself (run_editor.cpp).
            break;
        default: {
            const std::vector<KeyText> keys = pointer_keys(actions.pointer, state, action);
            // Only the arrows leave a trail; a space at the end plays after
            // the repaint, as it would after any step.
            const auto last_arrow =
                std::find_if(keys.rbegin(), keys.rend(),
                             [](const KeyText& key) { return !is_char_key(key, ' '); });
            actions.keys_before_repaint = static_cast<std::size_t>(keys.rend() - last_arrow);
            platform.keyboard().press_keys_first(keys);
            break;
        }
    }
}

void after_pass(HostActionState& actions, EditorState& state, Screen& screen) {
    if (actions.keys_before_repaint == 0 || --actions.keys_before_repaint != 0) {
        return;
    }
    // Right after a step, showing the table changes nothing of the state;
    // the step had blanked the message area, which the canvas filled again.
    repaint_picture(state, screen);
    wipe_message_area(state, screen);
    show_status(state, screen);
}

}  // namespace linesketch
