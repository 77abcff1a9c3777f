#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "hosts/window/frame_damage.h"
#include "hosts/window/frame_layout.h"
#include "hosts/window/frame_stats.h"
#include "hosts/window/sdl_keys.h"
#include "hosts/window/window_host.h"
#include "platform/host.h"

namespace linesketch {

// The window: shows the screen crisp and at the monitor's shape, and turns the
// user's key presses into the PC keyboard's key texts.
class SdlHost final : public Host {
  public:
    SdlHost() = default;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;
    ~SdlHost() override;

    // Called once, before anything else: false with a reason when no window
    // can be opened.
    bool open(const WindowOptions& options, std::string& error);

    PumpResult pump(const Screen& screen, Keyboard& keyboard) override;
    void wait_for_key(const Screen& screen, Keyboard& keyboard) override;
    void restore_display() override;
    // Only when started from a terminal, whose user may answer in the window.
    bool can_ask_for_key() const override { return can_ask_; }
    // Shows the message in the window's title for a few seconds.
    void report(std::string_view message) override;

  private:
    // Handles one event; true when it ends the program.
    bool handle(const SDL_Event& event, const Screen& screen, Keyboard& keyboard);
    // Called for each of the translator's inputs while the help is open:
    // true when the help took it (and so the editor never sees it).
    bool help_takes(const KeyInput& input);
    // keys_still_queued: how many keys the editor has not taken yet.
    void present(const Screen& screen, std::size_t keys_still_queued = 0);
    // The host's own frame, 320 x 200, the help over the picture when open.
    void compose_frame(const Screen& screen);
    // Into the window's own surface, only what changed where it can; ready
    // is when all but the sending was done.
    bool present_to_surface(const Screen& screen, Uint64& ready);
    void present_by_renderer();
    bool ensure_prescaled(int factor_x, int factor_y);
    void take_screenshot(const Screen& screen);
    // On standard error, as the editor's own failures are, and in the title.
    void report_failure(const std::string& message);
    void restore_title();
    // The usual title, with a word on the help until the first key or click.
    std::string base_title() const;
    // Called for each key or click: the hint leaves the title.
    void user_acted();
    void start_signal_watcher();
    void stop_signal_watcher();

    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* frame_ = nullptr;      // the 320 x 200 screen in true colour
    SDL_Texture* prescaled_ = nullptr;  // the frame enlarged by a whole multiple
    int prescale_x_ = 0;
    int prescale_y_ = 0;
    int max_prescale_ = 16;
    bool sdl_started_ = false;
    bool can_ask_ = false;
    // How long a message stands in the title; the tests shorten it through
    // LINESKETCH_TITLE_MS so as not to wait the user's four seconds.
    Uint32 title_ms_ = static_cast<Uint32>(title_message_ms);
    bool software_ = false;  // SDL's software renderer, not OpenGL
    // Drawn by the host itself into the window's surface, where no renderer
    // is, so that a key's change sends its few pixels and not the window's.
    bool direct_ = false;
    // LINESKETCH_WHOLE_FRAMES: every frame whole, for the benchmark's comparison.
    bool whole_frames_ = false;
    bool needs_present_ = true;
    std::uint64_t shown_revision_ = 0;
    std::vector<std::uint32_t> argb_;  // the host's frame, 0xAARRGGBB
    // What the window's surface shows, when it shows the screen alone.
    bool surface_current_ = false;
    Screen::Pixels shown_pixels_{};
    FrameLayout shown_layout_;
    SDL_Surface* shown_surface_ = nullptr;
    std::vector<int> columns_;  // for each window column drawn, its screen column
    std::vector<SDL_Rect> update_rects_;
    bool help_open_ = false;
    // A click closed the help: its drags and release go nowhere either.
    bool pointer_closed_help_ = false;
    bool hint_in_title_ = true;
    SdlKeyTranslator translator_;
    std::vector<KeyInput> inputs_;
    Uint32 wake_event_ = 0;   // pushed by the signal watcher
    Uint32 title_event_ = 0;  // pushed when a title message has stood long enough
    SDL_TimerID title_timer_ = 0;
    std::thread signal_watcher_;
    int watcher_stop_[2] = {-1, -1};  // closing the write end stops the watcher

    FrameStats stats_;  // for the benchmarks
};

}  // namespace linesketch
