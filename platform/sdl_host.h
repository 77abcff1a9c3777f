#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/sdl_keys.h"
#include "platform/window_host.h"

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

private:
    // Handles one event; true when it ends the program.
    bool handle(const SDL_Event& event, const Screen& screen, Keyboard& keyboard);
    void present(const Screen& screen);
    bool ensure_prescaled(int factor);
    void take_screenshot(const Screen& screen);

    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* frame_ = nullptr;      // the 320 x 200 screen in true colour
    SDL_Texture* prescaled_ = nullptr;  // the frame enlarged by a whole multiple
    int prescale_factor_ = 0;
    int max_prescale_ = 16;
    bool sdl_started_ = false;
    bool needs_present_ = true;
    std::uint64_t shown_revision_ = 0;
    std::vector<std::uint32_t> argb_;
    SdlKeyTranslator translator_;
    std::vector<KeyInput> inputs_;
};

}  // namespace linesketch
