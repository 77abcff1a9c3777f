#pragma once

#include <cstdint>

namespace linesketch {

// Something a host asks of the editor that no key of the editor's own does:
// taking a change back, putting it back, the pointer, or opening a drawing
// an earlier session kept. The editor applies one between two passes, never
// inside the save prompt, and each leaves its state as the editor's own keys
// (or opening a picture) would.
struct HostAction {
    enum class Kind : std::uint8_t {
        undo,
        redo,
        // The main button went down at (x, y): the cursor goes to the grid
        // point nearest to it, by the arrow keys.
        press,
        // The pointer moved to (x, y) with the button held: once it leaves
        // the grid point it went down on, a segment starts there (a space)
        // and the cursor follows it.
        drag,
        // The button came up at (x, y): a drag ends there with a space.
        release,
        // A right click or a double click at (x, y): the cursor goes to the
        // grid point nearest to it and the space bar is pressed there.
        mark,
        // The newest drawing that an earlier session kept opens as its file
        // opens from the command line, and the session takes it over; what
        // the table held is kept first, as an end keeps it.
        reopen,
    };
    Kind kind = Kind::undo;
    // A pixel of the picture, for the pointer's actions: 0..319, 0..199.
    std::int16_t x = 0;
    std::int16_t y = 0;
    friend bool operator==(const HostAction&, const HostAction&) = default;
};

}  // namespace linesketch
