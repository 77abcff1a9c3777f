#include "hosts/window/window_frame.h"

#include <algorithm>
#include <cstddef>

#include "hosts/window/help_overlay.h"

namespace linesketch {

std::optional<ScreenRect> marker_rect(const std::optional<ScreenPoint>& marker) {
    if (!marker) {
        return std::nullopt;
    }
    const int left = std::max(0, marker->x - cursor_marker_reach);
    const int top = std::max(0, marker->y - cursor_marker_reach);
    const int right = std::min(Screen::width, marker->x + cursor_marker_reach + 1);
    const int bottom = std::min(Screen::height, marker->y + cursor_marker_reach + 1);
    if (left >= right || top >= bottom) {
        return std::nullopt;
    }
    return ScreenRect{left, top, right - left, bottom - top};
}

WindowFrame::WindowFrame() : pixels_(static_cast<std::size_t>(Screen::width) * Screen::height) {}

void WindowFrame::compose(const FrameContent& content) {
    load_palette(content.screen.palette());
    convert(content.screen, {0, 0, Screen::width, Screen::height});
    draw_marker(content);
    if (content.help) {
        draw_help_overlay(pixels_);
    }
}

void WindowFrame::compose(const FrameContent& content, std::span<const ScreenRect> rects) {
    load_palette(content.screen.palette());
    for (const ScreenRect& rect : rects) {
        convert(content.screen, rect);
    }
    draw_marker(content);
}

void WindowFrame::load_palette(const Palette& palette) {
    for (std::size_t i = 0; i < palette.size(); ++i) {
        words_[i] = argb_word(palette[i]);
    }
}

void WindowFrame::convert(const Screen& screen, const ScreenRect& rect) {
    const Screen::Pixels& pixels = screen.pixels();
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * Screen::width;
        for (std::size_t i = row + static_cast<std::size_t>(rect.x);
             i < row + static_cast<std::size_t>(rect.x + rect.width); ++i) {
            pixels_[i] = words_[pixels[i]];
        }
    }
}

void WindowFrame::draw_marker(const FrameContent& content) {
    if (!content.marker) {
        return;
    }
    const Screen::Pixels& pixels = content.screen.pixels();
    for (const MarkerPixel& pixel : cursor_marker_pixels) {
        const int x = content.marker->x + pixel.dx;
        const int y = content.marker->y + pixel.dy;
        if (x < 0 || x >= Screen::width || y < 0 || y >= Screen::height) {
            continue;
        }
        const std::size_t i =
            static_cast<std::size_t>(y) * Screen::width + static_cast<std::size_t>(x);
        // Only over black: every line, dot and letter stays in view.
        if (pixels[i] == 0) {
            pixels_[i] = argb_word(cursor_marker_colour);
        }
    }
}

}  // namespace linesketch
