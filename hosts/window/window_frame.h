#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "hosts/window/frame_damage.h"
#include "platform/screen.h"

namespace linesketch {

// What the window shows: the editor's screen, and over it what the window
// adds of its own, which the screen (and so a screenshot) never holds.
struct FrameContent {
    const Screen& screen;
    bool help = false;  // the F1 help over the darkened picture
};

// The window's own 320 x 200 frame in true colour, 0xAARRGGBB a pixel: the
// screen through its palette, then the help over it.
class WindowFrame {
  public:
    WindowFrame();

    // Called for a frame drawn whole.
    void compose(const FrameContent& content);

    // Called for a frame that differs from the one before only in rects,
    // with no help open: only those are composed again.
    void compose(const FrameContent& content, std::span<const ScreenRect> rects);

    const std::vector<std::uint32_t>& pixels() const { return pixels_; }

  private:
    void load_palette(const Palette& palette);
    void convert(const Screen& screen, const ScreenRect& rect);

    std::vector<std::uint32_t> pixels_;
    std::array<std::uint32_t, 256> words_{};  // the palette's colours as words
};

}  // namespace linesketch
