// Drawing into the window's own surface: only the screen's changed
// rectangles, each screen pixel to the window pixels that the layout gives
// it, sent as those rectangles alone.

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "hosts/window/frame_damage.h"
#include "hosts/window/frame_layout.h"
#include "hosts/window/presenter.h"

namespace linesketch {
namespace {

// Surfaces whose pixels are 0x??RRGGBB words, as the window's frame is.
bool frame_format(const SDL_Surface* surface) {
    return surface != nullptr && (surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                                  surface->format->format == SDL_PIXELFORMAT_ARGB8888);
}

// Draws the screen pixels of rect from frame (320 x 200) into the surface,
// each to the window pixels that layout gives it, and returns the window's
// rectangle it drew (clipped to the surface; empty when off it).
SDL_Rect draw_scaled(SDL_Surface* surface, const FrameLayout& layout,
                     const std::vector<std::uint32_t>& frame, const ScreenRect& rect,
                     std::vector<int>& columns) {
    const int left = std::max(0, layout.x + window_pixel_of(rect.x, layout.width, Screen::width));
    const int right = std::min(
        surface->w, layout.x + window_pixel_of(rect.x + rect.width, layout.width, Screen::width));
    const int top = std::max(0, layout.y + window_pixel_of(rect.y, layout.height, Screen::height));
    const int bottom =
        std::min(surface->h,
                 layout.y + window_pixel_of(rect.y + rect.height, layout.height, Screen::height));
    if (left >= right || top >= bottom) {
        return {0, 0, 0, 0};
    }
    const auto width = static_cast<std::size_t>(right - left);
    columns.resize(width);
    for (std::size_t i = 0; i < width; ++i) {
        columns[i] =
            screen_pixel_at(left + static_cast<int>(i) - layout.x, layout.width, Screen::width);
    }
    auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
    const std::uint32_t* previous = nullptr;
    int previous_row = -1;
    for (int y = top; y < bottom; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) *
                                                                  surface->pitch) +
                    left;
        const int row = screen_pixel_at(y - layout.y, layout.height, Screen::height);
        // Most window rows repeat the one above them.
        if (row == previous_row) {
            std::memcpy(out, previous, width * sizeof *out);
            continue;
        }
        const std::uint32_t* in = frame.data() + static_cast<std::size_t>(row) * Screen::width;
        for (std::size_t i = 0; i < width; ++i) {
            out[i] = in[columns[i]];
        }
        previous = out;
        previous_row = row;
    }
    return {left, top, right - left, bottom - top};
}

class SurfacePresenter final : public Presenter {
  public:
    SurfacePresenter(SDL_Window* window, bool square_pixels, bool whole_frames)
        : window_(window), square_pixels_(square_pixels), whole_frames_(whole_frames) {}

    void redraw_whole() override { shown_ = false; }
    std::uint64_t present(const FrameContent& content, PointerFrame& pointer) override;

  private:
    // Whether this frame must be drawn whole rather than where it changed.
    bool whole_frame(const FrameContent& content, SDL_Surface* surface,
                     const FrameLayout& layout) const;
    void send(SDL_Surface* surface, const FrameLayout& layout, bool whole);

    SDL_Window* window_;
    bool square_pixels_;
    bool whole_frames_;
    WindowFrame frame_;
    // What the surface shows, while it shows no help: the surface and
    // layout it was drawn for, the screen's pixels then and the marker.
    bool shown_ = false;
    SDL_Surface* shown_surface_ = nullptr;
    FrameLayout shown_layout_;
    Screen::Pixels shown_pixels_{};
    std::optional<ScreenPoint> shown_marker_;
    std::vector<ScreenRect> changed_;
    std::vector<int> columns_;  // for each window column drawn, its screen column
    std::vector<SDL_Rect> update_rects_;
};

bool SurfacePresenter::whole_frame(const FrameContent& content, SDL_Surface* surface,
                                   const FrameLayout& layout) const {
    // A new surface (the window's size changed), the help, or coming back
    // from it: the whole window.
    return whole_frames_ || content.help || !shown_ || surface != shown_surface_ ||
           !(layout == shown_layout_);
}

std::uint64_t SurfacePresenter::present(const FrameContent& content, PointerFrame& pointer) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!frame_format(surface)) {
        return 0;
    }
    const FrameLayout layout = frame_layout(surface->w, surface->h, square_pixels_);
    int window_w = 0;
    int window_h = 0;
    SDL_GetWindowSize(window_, &window_w, &window_h);
    pointer = {layout, surface->w, surface->h, window_w, window_h};
    const bool whole = whole_frame(content, surface, layout);
    if (whole) {
        changed_.assign(1, {0, 0, Screen::width, Screen::height});
        frame_.compose(content);
    } else {
        changed_ = changed_rects(shown_pixels_, content.screen.pixels());
        if (content.marker != shown_marker_) {
            for (const auto& rect : {marker_rect(shown_marker_), marker_rect(content.marker)}) {
                if (rect) {
                    changed_.push_back(*rect);
                }
            }
        }
        if (changed_.empty()) {
            return SDL_GetPerformanceCounter();
        }
        frame_.compose(content, changed_);
    }
    const bool locked = SDL_MUSTLOCK(surface);
    if (locked && SDL_LockSurface(surface) != 0) {
        return 0;
    }
    if (whole) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    }
    update_rects_.clear();
    for (const ScreenRect& rect : changed_) {
        const SDL_Rect drawn = draw_scaled(surface, layout, frame_.pixels(), rect, columns_);
        if (drawn.w > 0 && drawn.h > 0) {
            update_rects_.push_back(drawn);
        }
    }
    if (locked) {
        SDL_UnlockSurface(surface);
    }
    const std::uint64_t ready = SDL_GetPerformanceCounter();
    send(surface, layout, whole);
    shown_ = !content.help;
    shown_pixels_ = content.screen.pixels();
    shown_marker_ = content.marker;
    return ready;
}

void SurfacePresenter::send(SDL_Surface* surface, const FrameLayout& layout, bool whole) {
    if (whole) {
        SDL_UpdateWindowSurface(window_);
    } else if (!update_rects_.empty()) {
        SDL_UpdateWindowSurfaceRects(window_, update_rects_.data(),
                                     static_cast<int>(update_rects_.size()));
    }
    shown_surface_ = surface;
    shown_layout_ = layout;
}

}  // namespace

std::unique_ptr<Presenter> surface_presenter(SDL_Window* window, bool square_pixels,
                                             bool whole_frames) {
    if (!frame_format(SDL_GetWindowSurface(window))) {
        return nullptr;
    }
    return std::make_unique<SurfacePresenter>(window, square_pixels, whole_frames);
}

}  // namespace linesketch
