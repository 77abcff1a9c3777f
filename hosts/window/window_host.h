#pragma once

#include <memory>
#include <string>

#include "platform/host.h"

namespace linesketch {

struct WindowOptions {
    int scale = 0;  // starting whole multiple; 0 picks one that fits the desktop
    bool square_pixels =
        false;  // otherwise each pixel is 1.2 times as tall as wide, as on a VGA monitor
    bool fullscreen = false;
    std::string title = "linesketch";  // the window's name, to which messages give way
};

// Opens the window that shows the screen and reads the keyboard. On failure
// (no display, say) returns nothing and says why in error.
std::unique_ptr<Host> open_window(const WindowOptions& options, std::string& error);

}  // namespace linesketch
