#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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
    // keys_still_queued: how many keys the editor has not taken yet.
    void present(const Screen& screen, std::size_t keys_still_queued = 0);
    bool ensure_prescaled(int factor_x, int factor_y);
    void take_screenshot(const Screen& screen);
    // On standard error, as the editor's own failures are, and in the title.
    void report_failure(const std::string& message);
    void restore_title();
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
    bool needs_present_ = true;
    std::uint64_t shown_revision_ = 0;
    std::vector<std::uint32_t> argb_;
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
