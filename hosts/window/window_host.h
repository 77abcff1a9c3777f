#pragma once

#include <memory>
#include <string>

#include "hosts/window/window_options.h"
#include "platform/host.h"

namespace linesketch {

// Called when the window opens with the automatic choice: true when no
// graphics device (/dev/dri) is there, so that OpenGL would draw in software.
bool software_rendering_preferred();

// Opens the window that shows the screen and reads the keyboard. On failure
// (no display, say) returns nothing and says why in error.
std::unique_ptr<Host> open_window(const WindowOptions& options, std::string& error);

}  // namespace linesketch
