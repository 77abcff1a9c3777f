#pragma once

#include <cstdint>

namespace linesketch {

// Something a host asks of the editor that no key of the editor's own does:
// taking a change back, putting it back, or the pointer. The editor applies
// one between two passes, never inside the save prompt, and each leaves its
// state as the editor's own keys (or opening a picture) would.
struct HostAction {
    enum class Kind : std::uint8_t {
        undo,
        redo,
        // The cursor to the grid point nearest (x, y), by the arrow keys.
        move_to,
        // The same, then the space bar there.
        mark_at,
    };
    Kind kind = Kind::undo;
    // A pixel of the picture, for the pointer's actions: 0..319, 0..199.
    std::int16_t x = 0;
    std::int16_t y = 0;
    friend bool operator==(const HostAction&, const HostAction&) = default;
};

}  // namespace linesketch
