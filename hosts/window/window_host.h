#pragma once

#include <memory>
#include <string>

#include "platform/host.h"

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
    bool square_pixels =
        false;  // otherwise each pixel is 1.2 times as tall as wide, as on a VGA monitor
    bool fullscreen = false;
    std::string title = "linesketch";  // the window's name, to which messages give way
    WindowRenderer renderer = WindowRenderer::automatic;
    // Started from a terminal, whose user may answer the break's question
    // in the window.
    bool can_ask = false;
};

// Called when the window opens with the automatic choice: true when no
// graphics device (/dev/dri) is there, so that OpenGL would draw in software.
bool software_rendering_preferred();

// Opens the window that shows the screen and reads the keyboard. On failure
// (no display, say) returns nothing and says why in error.
std::unique_ptr<Host> open_window(const WindowOptions& options, std::string& error);

}  // namespace linesketch
