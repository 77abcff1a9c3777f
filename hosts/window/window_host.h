#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "hosts/window/window_options.h"
#include "platform/host.h"

namespace linesketch {

// Called when the window opens with the automatic choice: true when no
// graphics device (/dev/dri) is there, so that OpenGL would draw in software.
bool software_rendering_preferred();

// The window, as the program drives it: a host whose title can change its
// name.
class WindowHost : public Host {
  public:
    // Called when the session opens a drawing of its own (F3 took a kept one
    // over): the title names it from now on, as it names a picture opened
    // from the command line. A message standing in the title stays its time.
    virtual void rename(std::string_view title) = 0;
};

// Opens the window that shows the screen and reads the keyboard. On failure
// (no display, say) returns nothing and says why in error.
std::unique_ptr<WindowHost> open_window(const WindowOptions& options, std::string& error);

}  // namespace linesketch
