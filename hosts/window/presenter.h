#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "hosts/window/sdl_keys.h"
#include "hosts/window/window_frame.h"

namespace linesketch {

// One way of bringing the window's frame to the display. The host makes one
// when the window opens and drops it before the window goes.
class Presenter {
  public:
    virtual ~Presenter() = default;

    // Called when the window was shown again, uncovered or resized: the
    // next frame is drawn whole.
    virtual void redraw_whole() = 0;

    // Called for each frame: shows the content in the window, and sets
    // pointer to where the picture now stands. Returns the performance
    // counter when all but the sending was done, for the benchmarks, or 0
    // when nothing could be drawn.
    virtual std::uint64_t present(const FrameContent& content, PointerFrame& pointer) = 0;
};

// Called when the window opens with SDL drawing in software: the host
// draws into the window's own surface itself, so that a key's change sends
// its few pixels and not the window's. Nothing where the surface's pixels are
// not 0x??RRGGBB words. whole_frames draws every frame whole, for the
// benchmark's comparison.
std::unique_ptr<Presenter> surface_presenter(SDL_Window* window, bool square_pixels,
                                             bool whole_frames);

// Called when the window opens otherwise: SDL's renderer (OpenGL, or SDL's
// own in software) scales each frame whole. Nothing, with SDL's reason in
// error, where it cannot be made.
std::unique_ptr<Presenter> renderer_presenter(SDL_Window* window, bool software, bool square_pixels,
                                              std::string& error);

}  // namespace linesketch
