#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "hosts/window/frame_damage.h"
#include "platform/cursor_marker.h"
#include "platform/screen.h"

namespace linesketch {

// What the window shows: the editor's screen, and over it what the window
// adds of its own, which the screen (and so a screenshot) never holds.
struct FrameContent {
    const Screen& screen;
    std::optional<ScreenPoint> marker;  // the cursor's, where one is shown
    bool help = false;                  // the F1 help over the darkened picture
};

// The rectangle that the marker around the cursor at the point takes, within
// the screen; none for no marker.
std::optional<ScreenRect> marker_rect(const std::optional<ScreenPoint>& marker);

// The window's own 320 x 200 frame in true colour, 0xAARRGGBB a pixel: the
// screen through its palette, the marker over it, then the help over both.
class WindowFrame {
  public:
    WindowFrame();

    // Called for a frame drawn whole.
    void compose(const FrameContent& content);

    // Called for a frame that differs from the one before only in rects,
    // with no help open: only those are composed again. The rects hold
    // where the marker was and where it is, if it moved.
    void compose(const FrameContent& content, std::span<const ScreenRect> rects);

    const std::vector<std::uint32_t>& pixels() const { return pixels_; }

  private:
    void load_palette(const Palette& palette);
    void convert(const Screen& screen, const ScreenRect& rect);
    void draw_marker(const FrameContent& content);

    std::vector<std::uint32_t> pixels_;
    std::array<std::uint32_t, 256> words_{};  // the palette's colours as words
};

}  // namespace linesketch
