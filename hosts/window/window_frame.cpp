#include "hosts/window/window_frame.h"

#include <cstddef>

#include "hosts/window/help_overlay.h"

namespace linesketch {

WindowFrame::WindowFrame() : pixels_(static_cast<std::size_t>(Screen::width) * Screen::height) {}

void WindowFrame::compose(const FrameContent& content) {
    load_palette(content.screen.palette());
    convert(content.screen, {0, 0, Screen::width, Screen::height});
    if (content.help) {
        draw_help_overlay(pixels_);
    }
}

void WindowFrame::compose(const FrameContent& content, std::span<const ScreenRect> rects) {
    load_palette(content.screen.palette());
    for (const ScreenRect& rect : rects) {
        convert(content.screen, rect);
    }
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

}  // namespace linesketch
