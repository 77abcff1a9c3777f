#include "hosts/window/sdl_host.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "os/signals.h"
#include "png/screenshot.h"

namespace linesketch {
namespace {

// A VGA monitor showed the 320 x 200 mode on a 4:3 tube, so each pixel was
// 1.2 times as tall as wide: 200 lines fill the height of 240 square pixels.
int shown_height(bool square_pixels) {
    return square_pixels ? Screen::height : 240;
}

// Long enough to cost nothing while the user thinks, short enough that a
// window event never waits longer than one display frame.
constexpr int idle_wait_ms = 16;

// How long the break message stands before a key may answer it.
constexpr Uint32 break_pause_ms = 250;

int starting_scale(const WindowOptions& options) {
    if (options.scale > 0) {
        return options.scale;
    }
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        return 2;
    }
    // Leave room for the desktop's panels and the window's frame.
    const int by_width = usable.w * 9 / 10 / Screen::width;
    const int by_height = usable.h * 9 / 10 / shown_height(options.square_pixels);
    return std::max(2, std::min(by_width, by_height));
}

bool file_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::unique_ptr<Host> open_window(const WindowOptions& options, std::string& error) {
    auto host = std::make_unique<SdlHost>();
    if (!host->open(options, error)) {
        return nullptr;
    }
    return host;
}

SdlHost::~SdlHost() {
    restore_display();
    write_frame_stats();
    if (sdl_started_) {
        SDL_Quit();
    }
}

bool SdlHost::open(const WindowOptions& options, std::string& error) {
    options_ = options;
    if (const char* path = SDL_getenv("LINESKETCH_FRAME_STATS")) {
        stats_path_ = path;
    }
    // The program decides itself what Ctrl+C and the signals mean.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    sdl_started_ = true;
    // SDL falls back to drawing nowhere when it finds no display; a window
    // nobody can see is no window, unless such a driver was asked for.
    const std::string driver = SDL_GetCurrentVideoDriver();
    const char* requested = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") &&
        (requested == nullptr || driver != requested)) {
        error = "no display found";
        return false;
    }
    const int scale = starting_scale(options);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    window_ =
        SDL_CreateWindow("linesketch", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         Screen::width * scale, shown_height(options.square_pixels) * scale, flags);
    if (window_ == nullptr) {
        error = SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, Screen::width, Screen::height);
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) {
        error = SDL_GetError();
        return false;
    }
    frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               Screen::width, Screen::height);
    if (frame_ == nullptr) {
        error = SDL_GetError();
        return false;
    }
    SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0 && info.max_texture_width > 0 &&
        info.max_texture_height > 0) {
        max_prescale_ = std::max(1, std::min(info.max_texture_width / Screen::width,
                                             info.max_texture_height / Screen::height));
    }
    argb_.resize(static_cast<std::size_t>(Screen::width) * Screen::height);
    SDL_StartTextInput();
    return true;
}

PumpResult SdlHost::pump(const Screen& screen, Keyboard& keyboard) {
    if (apply_signal(keyboard) == PumpResult::quit) {
        return PumpResult::quit;
    }
    bool handled_any = false;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        handled_any = true;
        if (handle(event, screen, keyboard)) {
            return PumpResult::quit;
        }
    }
    if (needs_present_ || screen.revision() != shown_revision_) {
        present(screen, keyboard.queued_keys());
        return PumpResult::keep_running;
    }
    if (!handled_any) {
        // Keys whose pass changed nothing on the screen have no frame to wait for.
        // The newest ones may still be in the queue; only the taken ones go.
        const std::size_t taken = keys_waiting_for_frame_.size() -
                                  std::min(keyboard.queued_keys(), keys_waiting_for_frame_.size());
        keys_waiting_for_frame_.erase(
            keys_waiting_for_frame_.begin(),
            keys_waiting_for_frame_.begin() + static_cast<std::ptrdiff_t>(taken));
    }
    // Nothing to do and nothing changed: sleep until the next event instead
    // of spinning. A key wakes the wait at once.
    if (!handled_any && !keyboard.has_keys() && SDL_WaitEventTimeout(&event, idle_wait_ms) != 0 &&
        handle(event, screen, keyboard)) {
        return PumpResult::quit;
    }
    return PumpResult::keep_running;
}

void SdlHost::wait_for_key(const Screen& screen, Keyboard& /*keyboard*/) {
    present(screen);
    SDL_Delay(break_pause_ms);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
    SDL_Event event;
    while (SDL_WaitEvent(&event) != 0) {
        if (event.type == SDL_WINDOWEVENT) {
            present(screen);
            continue;
        }
        inputs_.clear();
        translator_.translate(event, inputs_);
        if (!inputs_.empty()) {
            return;
        }
    }
}

void SdlHost::restore_display() {
    if (prescaled_ != nullptr) {
        SDL_DestroyTexture(prescaled_);
        prescaled_ = nullptr;
    }
    if (frame_ != nullptr) {
        SDL_DestroyTexture(frame_);
        frame_ = nullptr;
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
}

bool SdlHost::handle(const SDL_Event& event, const Screen& screen, Keyboard& keyboard) {
    if (event.type == SDL_WINDOWEVENT) {
        needs_present_ = true;
        return false;
    }
    inputs_.clear();
    translator_.translate(event, inputs_);
    for (const KeyInput& input : inputs_) {
        switch (input.kind) {
            case KeyInput::Kind::key:
                keyboard.press_key(input.key);
                if (!stats_path_.empty()) {
                    keys_waiting_for_frame_.push_back(SDL_GetPerformanceCounter());
                }
                break;
            case KeyInput::Kind::break_key:
                keyboard.press_break();
                break;
            case KeyInput::Kind::screenshot:
                take_screenshot(screen);
                break;
            case KeyInput::Kind::toggle_fullscreen: {
                const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
                SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                needs_present_ = true;
                break;
            }
            case KeyInput::Kind::quit:
                return true;
        }
    }
    return false;
}

bool SdlHost::ensure_prescaled(int factor) {
    if (prescaled_ != nullptr && prescale_factor_ == factor) {
        return true;
    }
    if (prescaled_ != nullptr) {
        SDL_DestroyTexture(prescaled_);
    }
    prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                   Screen::width * factor, Screen::height * factor);
    prescale_factor_ = prescaled_ != nullptr ? factor : 0;
    if (prescaled_ != nullptr) {
        SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
    }
    return prescaled_ != nullptr;
}

void SdlHost::present(const Screen& screen, std::size_t keys_still_queued) {
    needs_present_ = false;
    shown_revision_ = screen.revision();
    if (renderer_ == nullptr) {
        return;
    }
    const Palette& palette = screen.palette();
    const Screen::Pixels& pixels = screen.pixels();
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const Rgb& colour = palette[pixels[i]];
        argb_[i] = 0xFF000000U | (static_cast<std::uint32_t>(colour.r) << 16) |
                   (static_cast<std::uint32_t>(colour.g) << 8) | colour.b;
    }
    const Uint64 ready = SDL_GetPerformanceCounter();
    SDL_UpdateTexture(frame_, nullptr, argb_.data(), Screen::width * 4);

    // Fit the monitor's shape into the window's real pixels, letterboxed.
    int output_w = 0;
    int output_h = 0;
    SDL_GetRendererOutputSize(renderer_, &output_w, &output_h);
    const int aspect_w = Screen::width;
    const int aspect_h = shown_height(options_.square_pixels);
    SDL_Rect target{0, 0, output_w, output_h};
    if (static_cast<long>(output_w) * aspect_h > static_cast<long>(output_h) * aspect_w) {
        target.w = static_cast<int>(static_cast<long>(output_h) * aspect_w / aspect_h);
    } else {
        target.h = static_cast<int>(static_cast<long>(output_w) * aspect_h / aspect_w);
    }
    target.x = (output_w - target.w) / 2;
    target.y = (output_h - target.h) / 2;

    // Whole multiples with nearest neighbour keep every pixel sharp; the
    // last, smooth step then shrinks by less than one multiple, so no pixel is
    // blurred across more than one screen pixel and none is dropped.
    const bool exact = target.w % Screen::width == 0 && target.h % Screen::height == 0 &&
                       target.w / Screen::width == target.h / Screen::height;
    const int wanted = static_cast<int>(
        std::ceil(std::max(target.w / double{Screen::width}, target.h / double{Screen::height})));
    const int factor = std::clamp(wanted, 1, max_prescale_);
    const bool prescaled = !exact && ensure_prescaled(factor) &&
                           SDL_SetRenderTarget(renderer_, prescaled_) == 0 &&
                           SDL_RenderCopy(renderer_, frame_, nullptr, nullptr) == 0;
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, prescaled ? prescaled_ : frame_, nullptr, &target);
    SDL_RenderPresent(renderer_);
    if (!stats_path_.empty()) {
        if (first_frame_ns_ == 0) {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            first_frame_ns_ = now.tv_sec * 1000000000LL + now.tv_nsec;
        }
        const Uint64 presented = SDL_GetPerformanceCounter();
        const double ticks_per_us = static_cast<double>(SDL_GetPerformanceFrequency()) / 1e6;
        // Keys still in the queue have not been handled yet: this frame is
        // not theirs.
        const std::size_t shown = keys_waiting_for_frame_.size() -
                                  std::min(keys_still_queued, keys_waiting_for_frame_.size());
        for (std::size_t i = 0; i < shown; ++i) {
            const Uint64 pressed = keys_waiting_for_frame_[i];
            key_to_frame_us_.push_back(static_cast<double>(presented - pressed) / ticks_per_us);
            key_to_ready_us_.push_back(static_cast<double>(ready - pressed) / ticks_per_us);
        }
        keys_waiting_for_frame_.erase(
            keys_waiting_for_frame_.begin(),
            keys_waiting_for_frame_.begin() + static_cast<std::ptrdiff_t>(shown));
    }
}

void SdlHost::write_frame_stats() const {
    if (stats_path_.empty()) {
        return;
    }
    std::ofstream stats(stats_path_);
    stats << "first_frame_ns " << first_frame_ns_ << '\n'
          << "keys " << key_to_frame_us_.size() << '\n';
    auto summary = [&stats](const char* name, std::vector<double> samples) {
        std::sort(samples.begin(), samples.end());
        auto at = [&samples](double share) {
            return samples.empty()
                       ? 0.0
                       : samples[static_cast<std::size_t>(share * (samples.size() - 1))];
        };
        stats << name << "_median " << at(0.5) << '\n'
              << name << "_p99 " << at(0.99) << '\n'
              << name << "_max " << at(1.0) << '\n';
    };
    summary("key_to_frame_us", key_to_frame_us_);
    summary("key_to_ready_us", key_to_ready_us_);
}

void SdlHost::take_screenshot(const Screen& screen) {
    for (int number = 1; number <= 999; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "linesketch-%03d.png", number);
        if (file_exists(name)) {
            continue;
        }
        const FileResult written = write_screenshot(screen, name);
        if (!written.ok) {
            std::cerr << "linesketch: cannot write the screenshot: " << written.reason << '\n';
        }
        return;
    }
    std::cerr << "linesketch: no free name for a screenshot: linesketch-999.png is taken\n";
}

}  // namespace linesketch
