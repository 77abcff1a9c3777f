#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/window/frame_stats.h"
#include "hosts/window/presenter.h"
#include "hosts/window/sdl_keys.h"
#include "hosts/window/signal_watcher.h"
#include "hosts/window/window_host.h"
#include "hosts/window/window_title.h"
#include "platform/help_gate.h"
#include "platform/host.h"

namespace linesketch {

// The window: shows the screen crisp and at the monitor's shape, and turns the
// user's key presses into the PC keyboard's key texts.
class SdlHost final : public WindowHost {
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
    // True only when the window was started from a terminal, whose user may
    // answer the break's question in the window.
    bool can_ask_for_key() const override { return options_.can_ask; }
    // Shows the message in the window's title for a few seconds.
    void report(std::string_view message) override;
    void rename(std::string_view title) override;

  private:
    // The parts of open: SDL itself, then the window, then how it is drawn.
    bool start_sdl(std::string& error);
    bool create_window(std::string& error);
    // Called once the window is shown at the scale asked for, or at the
    // largest that fits without the frame: lowers it until the window with
    // the window manager's frame fits the desktop, and says so.
    void fit_asked_scale();
    bool make_presenter(std::string& error);
    // Called for each event outside the break's wait: true when it ends the
    // program.
    bool handle(const SDL_Event& event, const Screen& screen, Keyboard& keyboard);
    void toggle_full_screen();
    // Called when the screen or the window changed: shows the frame. The
    // keys the editor has not taken yet (keys_still_queued) are not counted
    // as shown by it in the benchmarks' figures.
    void present(const Screen& screen, std::size_t keys_still_queued = 0);
    void take_screenshot(const Screen& screen);
    // Says message on standard error, as the editor's own failures are said,
    // and in the title.
    void report_failure(const std::string& message);

    WindowOptions options_;
    bool sdl_started_ = false;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<Presenter> presenter_;
    bool software_ = false;  // SDL draws in software, not through OpenGL
    // LINESKETCH_WHOLE_FRAMES: every frame whole, for the benchmark's comparison.
    bool whole_frames_ = false;
    // Something besides the screen changed (the window, the help): the next
    // frame is drawn whole, even where the screen did not change.
    bool needs_present_ = true;
    std::uint64_t shown_revision_ = 0;   // the screen's, when it was last shown
    std::optional<ScreenPoint> cursor_;  // where the marker goes; none with --plain-cursor
    HelpGate help_;                      // the keys' help over the picture (F1)
    SdlEventTranslator translator_;
    std::vector<WindowInput> inputs_;
    Uint32 wake_event_ = 0;   // pushed by the signal watcher
    Uint32 title_event_ = 0;  // pushed when a title message has stood long enough
    WindowTitle title_;
    SignalWatcher signal_watcher_;
    FrameStats stats_;  // for the benchmarks
};

}  // namespace linesketch
