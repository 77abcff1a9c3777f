// The page's screenshots, in a module of their own that the page loads only
// when the first one is asked for: libpng and zlib are a fifth of the
// program and nothing before a screenshot needs them. It makes the same file
// --screenshot writes, from the same screen.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>

#include "platform/screen.h"
#include "png/screenshot.h"

namespace {

std::string made;  // the last one, until the next is asked for

}  // namespace

// Called by the page with the screen's 320 x 200 palette indices: the PNG,
// its size in *size (0 when libpng failed).
extern "C" EMSCRIPTEN_KEEPALIVE const char* linesketch_png(const std::uint8_t* pixels, int* size) {
    linesketch::Screen screen;
    for (int y = 0; y < linesketch::Screen::height; ++y) {
        for (int x = 0; x < linesketch::Screen::width; ++x) {
            screen.plot_point(static_cast<float>(x), static_cast<float>(y),
                              pixels[y * linesketch::Screen::width + x]);
        }
    }
    made = linesketch::screen_png(screen);
    *size = static_cast<int>(made.size());
    return made.data();
}
