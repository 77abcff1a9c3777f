// Lays the picture out in random windows (any size up to 65535 pixels a
// side, a window of any density, square pixels or the monitor's shape) and
// clicks anywhere in and out of them. The layout must be the largest picture
// of its shape that fits, centred, or the picture at scale 1 from the top
// left; every click must land inside the picture, on exactly the pixel that
// a plain model of the drawing shows there: window pixel i of a picture w
// wide shows screen column c where c * w <= i * 320 < (c + 1) * w. Anything
// else aborts.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "hosts/window/frame_layout.h"
#include "hosts/window/sdl_keys.h"

namespace {

using linesketch::FrameLayout;
using linesketch::PicturePoint;
using linesketch::fuzzing::Choices;
using linesketch::fuzzing::fail;

constexpr int columns = 320;
constexpr int rows = 200;

// Which screen pixel each window pixel of a picture size wide shows, counted
// out pixel by pixel: a screen pixel ends where count of them reach the
// next window pixel's left edge.
std::vector<int> shown_pixels(int size, int count) {
    std::vector<int> shown(static_cast<std::size_t>(size));
    int pixel = 0;
    for (int i = 0; i < size; ++i) {
        while (static_cast<long long>(pixel + 1) * size <= static_cast<long long>(i) * count) {
            ++pixel;
        }
        shown[static_cast<std::size_t>(i)] = pixel;
    }
    return shown;
}

void check_layout(const FrameLayout& layout, int width, int height, bool square) {
    const long long shown_height = square ? 200 : 240;
    if (linesketch::shown_height(square) != shown_height) {
        fail("the picture's shown height is neither 200 nor 240");
    }
    // The largest picture of the shape is at least 320 x 200 (or 240).
    const bool fits = width >= 320 && height >= shown_height;
    if (!fits) {
        if (layout != FrameLayout{0, 0, 320, static_cast<int>(shown_height), layout.prescale_x,
                                  layout.prescale_y}) {
            fail(
                "a window too small for the picture does not show it at scale 1 from the top left");
        }
    } else {
        if (layout.x < 0 || layout.y < 0 || layout.x + layout.width > width ||
            layout.y + layout.height > height) {
            fail("the picture does not fit the window");
        }
        if (layout.width != width && layout.height != height) {
            fail("the picture could be larger");
        }
        // Its shape to the pixel: the other side is as long as the shape
        // allows, rounded down.
        const long long w = layout.width;
        const long long h = layout.height;
        const bool by_width = h == w * shown_height / 320;
        const bool by_height = w == h * 320 / shown_height;
        if (!by_width && !by_height) {
            fail("the picture is not of the monitor's shape");
        }
        if (layout.x != (width - layout.width) / 2 || layout.y != (height - layout.height) / 2) {
            fail("the picture is not centred");
        }
    }
    const bool whole = layout.width % columns == 0 && layout.height % rows == 0;
    const int want_x = whole ? 0 : (layout.width + columns - 1) / columns;
    const int want_y = whole ? 0 : (layout.height + rows - 1) / rows;
    if (layout.prescale_x != want_x || layout.prescale_y != want_y) {
        fail("the whole multiple before the smooth step is not the next above the picture's size");
    }
}

// The screen pixel under window pixel at, on a picture from start, size
// long, for count screen pixels: its edge outside it.
int model_pixel(const std::vector<int>& shown, int start, long long at) {
    const long long offset =
        std::clamp<long long>(at - start, 0, static_cast<long long>(shown.size()) - 1);
    return shown[static_cast<std::size_t>(offset)];
}

void check_drawing(const std::vector<int>& shown, int size, int count) {
    // Every screen pixel shows, in order, and the window's drawing of it
    // starts where the model's does.
    for (int i = 0; i < size; ++i) {
        const int pixel = shown[static_cast<std::size_t>(i)];
        if (pixel < 0 || pixel >= count || linesketch::screen_pixel_at(i, size, count) != pixel) {
            fail("a window pixel shows another screen pixel than the drawing does");
        }
        const bool first = i == 0 || shown[static_cast<std::size_t>(i) - 1] != pixel;
        if (first && linesketch::window_pixel_of(pixel, size, count) != i) {
            fail("a screen pixel's first window pixel is elsewhere");
        }
        if (i > 0 && pixel != shown[static_cast<std::size_t>(i) - 1] &&
            pixel != shown[static_cast<std::size_t>(i) - 1] + 1) {
            fail("a screen pixel that no window pixel shows");
        }
    }
    if (shown.back() != count - 1 || linesketch::window_pixel_of(count, size, count) != size) {
        fail("the picture's last pixel is not at its edge");
    }
}

// A point in or around the window; a mouse or a touch never reports one
// millions of pixels away.
int coordinate(Choices& choices) {
    if (choices.flip()) {
        return static_cast<int>(choices.upto(70000)) - 1000;
    }
    return choices.any_int() % (1 << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Choices choices(data, size);
    const int width = static_cast<int>(choices.upto(65535));
    const int height = static_cast<int>(choices.upto(65535));
    const bool square = choices.flip();
    const FrameLayout layout = linesketch::frame_layout(width, height, square);
    check_layout(layout, width, height, square);
    const std::vector<int> shown_x = shown_pixels(layout.width, columns);
    const std::vector<int> shown_y = shown_pixels(layout.height, rows);
    check_drawing(shown_x, layout.width, columns);
    check_drawing(shown_y, layout.height, rows);

    // The window in points, fewer than its pixels on a dense display.
    linesketch::PointerFrame frame{layout, width, height, width, height};
    if (choices.flip()) {
        const int density = 1 + static_cast<int>(choices.below(4));
        frame.window_width = width / density;
        frame.window_height = height / density;
    }
    const auto to_pixels = [](long long point, int pixels, int points) {
        return pixels > 0 && points > 0 ? point * pixels / points : point;
    };
    for (int i = 0; i < 64 && !choices.done(); ++i) {
        const int x = coordinate(choices);
        const int y = coordinate(choices);
        const PicturePoint at = linesketch::picture_point(layout, x, y);
        const PicturePoint want = {model_pixel(shown_x, layout.x, x),
                                   model_pixel(shown_y, layout.y, y)};
        if (at.x < 0 || at.x >= columns || at.y < 0 || at.y >= rows) {
            fail("a click off the picture");
        }
        if (at != want) {
            fail("a click lands on another pixel than the one shown under it");
        }
        const PicturePoint pointed = linesketch::pointer_on_picture(frame, x, y);
        const PicturePoint want_pointed = {
            model_pixel(shown_x, layout.x, to_pixels(x, frame.output_width, frame.window_width)),
            model_pixel(shown_y, layout.y, to_pixels(y, frame.output_height, frame.window_height))};
        if (pointed != want_pointed) {
            fail("the pointer in the window's points lands on another pixel than the one under it");
        }
    }
    // Any rectangle at all, as a window host might hand over: never a pixel
    // off the picture.
    const FrameLayout any{
        coordinate(choices), coordinate(choices), coordinate(choices), coordinate(choices), 0, 0};
    const PicturePoint at =
        linesketch::picture_point(any, coordinate(choices), coordinate(choices));
    if (at.x < 0 || at.x >= columns || at.y < 0 || at.y >= rows) {
        fail("a click off the picture of a rectangle of any size");
    }
    return 0;
}
