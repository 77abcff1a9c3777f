#pragma once

#include <string>

#include "platform/file_system.h"
#include "platform/screen.h"

namespace linesketch {

// The screen as an 8-bit palette PNG of 320 x 200: each pixel value is the
// screen's palette index and the palette holds all 256 colours, so the file
// shows exactly what the screen shows and can be compared index by index.
std::string screen_png(const Screen& screen);

// Writes screen_png to path, replacing any file there safely.
FileResult write_screenshot(const Screen& screen, const std::string& path);

}  // namespace linesketch
