#pragma once

#include <cstddef>
#include <string>

// The window's options alone, without the window: the command line reads
// them in every build, also one without SDL2.

namespace linesketch {

// How the window draws: through OpenGL, or SDL's own software renderer,
// which is lighter and quicker to start where OpenGL itself is drawn in
// software (no graphics card: virtual machines, Xvfb, remote desktops).
enum class WindowRenderer {
    automatic,  // software where the machine has no graphics device, else OpenGL
    gl,
    software,
};

struct WindowOptions {
    int scale = 0;  // starting whole multiple; 0 picks one that fits the desktop
    // Square pixels; otherwise each is 1.2 times as tall as wide, as on a VGA
    // monitor.
    bool square_pixels = false;
    bool fullscreen = false;
    std::string title = "linesketch";  // the window's name, to which messages give way
    WindowRenderer renderer = WindowRenderer::automatic;
    // Started from a terminal, whose user may answer the break's question
    // in the window.
    bool can_ask = false;
    // No marker around the cursor (platform/cursor_marker.h).
    bool plain_cursor = false;
    // How many drawings earlier sessions kept, for the title to say until
    // the first key or click; 0 when a picture was named.
    std::size_t kept_drawings = 0;
};

}  // namespace linesketch
