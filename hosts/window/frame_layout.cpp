#include "hosts/window/frame_layout.h"

#include <algorithm>

#include "platform/screen.h"

namespace linesketch {

int shown_height(bool square_pixels) {
    // A VGA monitor showed the 320 x 200 mode on a 4:3 tube, so 200 lines
    // filled the height of 240 square pixels.
    return square_pixels ? Screen::height : 240;
}

FrameLayout frame_layout(int output_width, int output_height, bool square_pixels) {
    const long aspect_w = Screen::width;
    const long aspect_h = shown_height(square_pixels);
    FrameLayout layout{0, 0, output_width, output_height, 0, 0};
    if (output_width * aspect_h > output_height * aspect_w) {
        layout.width = static_cast<int>(output_height * aspect_w / aspect_h);
    } else {
        layout.height = static_cast<int>(output_width * aspect_h / aspect_w);
    }
    if (layout.width < aspect_w || layout.height < aspect_h) {
        layout = {0, 0, static_cast<int>(aspect_w), static_cast<int>(aspect_h), 0, 0};
    } else {
        layout.x = (output_width - layout.width) / 2;
        layout.y = (output_height - layout.height) / 2;
    }
    if (layout.width % Screen::width != 0 || layout.height % Screen::height != 0) {
        layout.prescale_x = (layout.width + Screen::width - 1) / Screen::width;
        layout.prescale_y = (layout.height + Screen::height - 1) / Screen::height;
    }
    return layout;
}

int fitting_scale(int wanted, int usable_width, int usable_height, const WindowBorders& borders,
                  bool square_pixels) {
    const int by_width = (usable_width - borders.left - borders.right) / Screen::width;
    const int by_height =
        (usable_height - borders.top - borders.bottom) / shown_height(square_pixels);
    return std::clamp(std::min(by_width, by_height), 1, std::max(wanted, 1));
}

PicturePoint picture_point(const FrameLayout& layout, int x, int y) {
    if (layout.width <= 0 || layout.height <= 0) {
        return {};
    }
    const int inside_x = std::clamp(x - layout.x, 0, layout.width - 1);
    const int inside_y = std::clamp(y - layout.y, 0, layout.height - 1);
    return {screen_pixel_at(inside_x, layout.width, Screen::width),
            screen_pixel_at(inside_y, layout.height, Screen::height)};
}

}  // namespace linesketch
