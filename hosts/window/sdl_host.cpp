#include "hosts/window/sdl_host.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <atomic>
#else
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "hosts/window/frame_layout.h"
#include "hosts/window/help_overlay.h"
#include "hosts/window/x11_window.h"
#include "os/replace_file.h"
#include "os/signals.h"
#ifdef _WIN32
#include "os/windows_text.h"
#endif
#include "platform/printable_name.h"
#include "png/screenshot.h"

namespace linesketch {
namespace {

int starting_scale(const WindowOptions& options) {
    SDL_Rect usable{};
    const bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0;
    if (options.scale > 0) {
        if (!known || options.fullscreen) {
            return options.scale;
        }
        // A window larger than the desktop hides the status line off-screen.
        const int fits = std::max(
            1, std::min(usable.w / Screen::width, usable.h / shown_height(options.square_pixels)));
        if (options.scale > fits) {
            std::cerr << "linesketch: --scale " << options.scale << " does not fit the desktop ("
                      << usable.w << " x " << usable.h << "); using --scale " << fits << '\n';
            return fits;
        }
        return options.scale;
    }
    if (!known) {
        return 2;
    }
    // Leave room for the desktop's panels and the window's frame.
    const int by_width = usable.w * 9 / 10 / Screen::width;
    const int by_height = usable.h * 9 / 10 / shown_height(options.square_pixels);
    return std::max(2, std::min(by_width, by_height));
}

bool use_software_renderer(WindowRenderer renderer) {
    switch (renderer) {
        case WindowRenderer::software:
            return true;
        case WindowRenderer::gl:
            return false;
        case WindowRenderer::automatic:
            break;
    }
    return software_rendering_preferred();
}

// Text for the window's title, which X keeps as UTF-8 and which a terminal
// showing the window list may print: control bytes and what is not UTF-8
// become \xNN as printable_name writes them. A backslash stays as it is, so
// that what was escaped already (the picture's name) is not escaped twice.
std::string title_text(std::string_view text) {
    std::string title;
    for (;;) {
        const std::size_t backslash = text.find('\\');
        title += printable_name(text.substr(0, backslash));
        if (backslash == std::string_view::npos) {
            return title;
        }
        title += '\\';
        text.remove_prefix(backslash + 1);
    }
}

// SDL and the libraries it tries at start-up (Wayland's, say, when no X
// display is there) write their own complaints to standard error, such as
// "error: XDG_RUNTIME_DIR is invalid or not set in the environment." where
// nothing is wrong for this program. Standard error hears them only when
// LINESKETCH_SDL_LOG asks for them; SDL's reasons for failing are still
// reported, from SDL_GetError.
bool sdl_log_wanted() {
    const char* wanted = SDL_getenv("LINESKETCH_SDL_LOG");
    return wanted != nullptr && *wanted != '\0' && std::string_view(wanted) != "0";
}

#ifdef _WIN32
// SDL writes nothing to standard error on Windows.
class QuietStandardError {
  public:
    QuietStandardError() {}
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;
    ~QuietStandardError() {}
};
#else
// Sends standard error to /dev/null while it lives, unless the log is wanted.
class QuietStandardError {
  public:
    QuietStandardError() {
        if (sdl_log_wanted()) {
            return;
        }
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0) {
            return;
        }
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (saved_ >= 0 && ::dup2(null, STDERR_FILENO) < 0) {
            ::close(saved_);
            saved_ = -1;
        }
        ::close(null);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;
    ~QuietStandardError() {
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }

  private:
    int saved_ = -1;
};
#endif

// Surfaces whose pixels are 0x??RRGGBB words, as the host's frame is: the
// window draws into those itself.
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

}  // namespace

bool software_rendering_preferred() {
    // Mesa's own switch to software says it outright.
    if (const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
        forced != nullptr && std::string(forced) != "0") {
        return true;
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("card") || name.starts_with("renderD")) {
            return false;
        }
    }
    return true;
}

std::unique_ptr<Host> open_window(const WindowOptions& options, std::string& error) {
    auto host = std::make_unique<SdlHost>();
    if (!host->open(options, error)) {
        return nullptr;
    }
    return host;
}

SdlHost::~SdlHost() {
    stop_signal_watcher();
    if (title_timer_ != 0) {
        SDL_RemoveTimer(title_timer_);
    }
    restore_display();
    stats_.write();
    if (sdl_started_) {
        SDL_Quit();
        forget_x_window();
    }
}

bool SdlHost::open(const WindowOptions& options, std::string& error) {
    options_ = options;
    can_ask_ = options.can_ask;
    if (const char* path = SDL_getenv("LINESKETCH_FRAME_STATS")) {
        stats_ = FrameStats(path);
    }
    if (const char* ms = SDL_getenv("LINESKETCH_TITLE_MS")) {
        title_ms_ = static_cast<Uint32>(std::clamp(std::atoi(ms), 100, title_message_ms));
    }
    if (const char* whole = SDL_getenv("LINESKETCH_WHOLE_FRAMES")) {
        whole_frames_ = *whole != '\0' && std::string_view(whole) != "0";
    }
    // The program decides itself what Ctrl+C and the signals mean.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A drawing program has no reason to keep the screensaver away, and
    // asking for it costs a D-Bus round trip at start-up.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    software_ = use_software_renderer(options.renderer);
    if (software_) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (sdl_log_wanted()) {
        SDL_LogSetAllPriority(SDL_LOG_PRIORITY_VERBOSE);
    }
    catch_x_errors();
    {
        const QuietStandardError quiet;
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
            error = SDL_GetError();
            return false;
        }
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
    options_.title = title_text(options.title);
    const std::string title = base_title();
    {
        // OpenGL's libraries say as much as SDL's when they look for a device.
        const QuietStandardError quiet;
        auto create = [&](Uint32 extra) {
            return SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    Screen::width * scale,
                                    shown_height(options.square_pixels) * scale, flags | extra);
        };
        // An OpenGL window from the start: the renderer would otherwise
        // destroy the window it was given and make it anew, which shows.
        window_ = software_ ? nullptr : create(SDL_WINDOW_OPENGL);
        if (window_ == nullptr) {
            // No OpenGL to be had: the window draws in software instead.
            software_ = true;
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            window_ = create(0);
        }
        if (window_ == nullptr) {
            error = SDL_GetError();
            return false;
        }
        if (software_) {
            direct_ = frame_format(SDL_GetWindowSurface(window_));
        }
        if (!direct_) {
            renderer_ = SDL_CreateRenderer(window_, -1, software_ ? SDL_RENDERER_SOFTWARE : 0);
            if (renderer_ == nullptr) {
                error = SDL_GetError();
                return false;
            }
        }
    }
    watch_x_window(window_);
    // The picture at scale 1 in its shape; the window manager learns it
    // through the size hints.
    SDL_SetWindowMinimumSize(window_, Screen::width, shown_height(options.square_pixels));
    argb_.resize(static_cast<std::size_t>(Screen::width) * Screen::height);
    if (renderer_ != nullptr) {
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
    }
    wake_event_ = SDL_RegisterEvents(2);
    if (wake_event_ == static_cast<Uint32>(-1)) {
        error = "no SDL event type left";
        return false;
    }
    title_event_ = wake_event_ + 1;
    start_signal_watcher();
    SDL_StartTextInput();
    return true;
}

#ifdef _WIN32
namespace {

// The event that the console's Ctrl+C thread pushes, as the watcher does.
std::atomic<Uint32> signal_event{0};

void push_signal_event() {
    SDL_Event event{};
    event.type = signal_event.load();
    SDL_PushEvent(&event);
}

}  // namespace

// Windows tells of Ctrl+C on a thread of its own, which pushes the event.
void SdlHost::start_signal_watcher() {
    signal_event = wake_event_;
    set_signal_waker(push_signal_event);
}

void SdlHost::stop_signal_watcher() {
    set_signal_waker(nullptr);
}
#else
// SDL's waits cannot watch a file descriptor, so a thread of its own waits for
// the signals' wake-up and pushes an event that ends whatever wait the window
// is in. It touches nothing else.
void SdlHost::start_signal_watcher() {
    const int signal_fd = signal_wake_fd();
    if (signal_fd < 0 || ::pipe2(watcher_stop_, O_CLOEXEC) != 0) {
        return;
    }
    const Uint32 wake_event = wake_event_;
    signal_watcher_ = std::thread([signal_fd, stop_fd = watcher_stop_[0], wake_event] {
        for (;;) {
            pollfd fds[2] = {{signal_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                continue;  // interrupted by the very signal it waits for
            }
            if (fds[1].revents != 0) {
                return;
            }
            if (fds[0].revents != 0) {
                clear_signal_wake();
                SDL_Event event{};
                event.type = wake_event;
                SDL_PushEvent(&event);
            }
        }
    });
}

void SdlHost::stop_signal_watcher() {
    if (signal_watcher_.joinable()) {
        ::close(watcher_stop_[1]);
        signal_watcher_.join();
        ::close(watcher_stop_[0]);
    }
}
#endif

std::string SdlHost::base_title() const {
    if (!hint_in_title_) {
        return options_.title;
    }
    return options_.title == "linesketch" ? "linesketch: F1 for help"
                                          : options_.title + " - F1 for help";
}

void SdlHost::user_acted() {
    if (!hint_in_title_) {
        return;
    }
    hint_in_title_ = false;
    // A message standing in the title gives way to the usual title anyway.
    if (title_timer_ == 0 && window_ != nullptr) {
        SDL_SetWindowTitle(window_, options_.title.c_str());
    }
}

void SdlHost::restore_title() {
    title_timer_ = 0;
    if (window_ != nullptr) {
        SDL_SetWindowTitle(window_, base_title().c_str());
    }
}

void SdlHost::report(std::string_view message) {
    if (window_ == nullptr) {
        return;
    }
    SDL_SetWindowTitle(window_, title_text(message).c_str());
    if (title_timer_ != 0) {
        SDL_RemoveTimer(title_timer_);
    }
    // One wake-up when the message has stood long enough, not a ticking timer.
    title_timer_ = SDL_AddTimer(
        title_ms_,
        [](Uint32 /*interval*/, void* type) -> Uint32 {
            // The host outlives its timer, which it removes when it goes.
            SDL_Event event{};
            event.type = *static_cast<const Uint32*>(type);
            SDL_PushEvent(&event);
            return 0;
        },
        &title_event_);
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
        stats_.keys_without_frame(keyboard.queued_keys());
    }
    // Nothing to do and nothing changed on the screen: a pass with no key
    // would change nothing either, so sleep until the next event, a key or a
    // signal, instead of spinning.
    if (!handled_any && !keyboard.has_keys() && SDL_WaitEvent(&event) != 0 &&
        handle(event, screen, keyboard)) {
        return PumpResult::quit;
    }
    return apply_signal(keyboard);
}

void SdlHost::wait_for_key(const Screen& screen, Keyboard& /*keyboard*/) {
    present(screen);
    // Keys in the pause may still be bouncing from the break and are dropped;
    // a signal or a closed window ends the wait at once, as any key does.
    const Uint64 pause_end = SDL_GetTicks64() + static_cast<Uint64>(break_pause_ms);
    bool pausing = true;
    SDL_Event event;
    for (;;) {
        if (take_signal() != HostSignal::none) {
            return;
        }
        if (pausing) {
            const Uint64 now = SDL_GetTicks64();
            pausing = now < pause_end;
            if (!pausing) {
                SDL_PumpEvents();
                SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
                SDL_FlushEvents(SDL_MOUSEMOTION, SDL_MOUSEWHEEL);
                continue;
            }
            if (SDL_WaitEventTimeout(&event, static_cast<int>(pause_end - now)) == 0) {
                continue;
            }
        } else if (SDL_WaitEvent(&event) == 0) {
            return;
        }
        if (event.type == SDL_WINDOWEVENT) {
            surface_current_ = false;
            present(screen);
            continue;
        }
        if (event.type == title_event_) {
            restore_title();
            continue;
        }
        inputs_.clear();
        translator_.translate(event, inputs_);
        const bool quit = std::any_of(inputs_.begin(), inputs_.end(), [](const KeyInput& input) {
            return input.kind == KeyInput::Kind::quit;
        });
        // A click answers as a key does; the pointer's moves and a button
        // coming up do not.
        const bool answer = std::any_of(inputs_.begin(), inputs_.end(), [](const KeyInput& input) {
            return input.kind != KeyInput::Kind::action ||
                   input.action.kind == HostAction::Kind::press ||
                   input.action.kind == HostAction::Kind::mark;
        });
        if (quit || (!pausing && answer)) {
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
        // Shown again, uncovered or resized: every pixel of the window.
        needs_present_ = true;
        surface_current_ = false;
        return false;
    }
    if (event.type == title_event_) {
        restore_title();
        return false;
    }
    inputs_.clear();
    translator_.translate(event, inputs_);
    for (const KeyInput& input : inputs_) {
        if (input.kind != KeyInput::Kind::quit) {
            user_acted();
        }
        if (help_takes(input)) {
            continue;
        }
        switch (input.kind) {
            case KeyInput::Kind::key:
                keyboard.press_key(input.key);
                if (stats_.on()) {
                    stats_.key_pressed(SDL_GetPerformanceCounter());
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
                // Where nothing would carry it out, SDL would still take the
                // desktop's size for the window's, and the picture would be
                // laid out for a window that is not there.
                if (!full && !can_show_full_screen(window_)) {
                    report("linesketch: full screen needs a window manager");
                    break;
                }
                SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                needs_present_ = true;
                break;
            }
            case KeyInput::Kind::help:
                help_open_ = true;
                needs_present_ = true;
                break;
            case KeyInput::Kind::action:
                keyboard.press_action(input.action);
                break;
            case KeyInput::Kind::quit:
                return true;
        }
    }
    return false;
}

bool SdlHost::help_takes(const KeyInput& input) {
    const bool pointer_follows =
        input.kind == KeyInput::Kind::action && (input.action.kind == HostAction::Kind::drag ||
                                                 input.action.kind == HostAction::Kind::release);
    if (pointer_closed_help_) {
        if (pointer_follows) {
            return true;
        }
        if (input.kind == KeyInput::Kind::action) {
            pointer_closed_help_ = false;
        }
    }
    if (!help_open_) {
        return false;
    }
    // Moving the pointer with the button held (from before the help came)
    // is no click; closing the window and the break go through.
    if (pointer_follows || input.kind == KeyInput::Kind::quit) {
        return pointer_follows;
    }
    help_open_ = false;
    needs_present_ = true;
    if (input.kind == KeyInput::Kind::break_key) {
        return false;
    }
    pointer_closed_help_ =
        input.kind == KeyInput::Kind::action && (input.action.kind == HostAction::Kind::press ||
                                                 input.action.kind == HostAction::Kind::mark);
    return true;
}

bool SdlHost::ensure_prescaled(int factor_x, int factor_y) {
    if (prescaled_ != nullptr && prescale_x_ == factor_x && prescale_y_ == factor_y) {
        return true;
    }
    if (prescaled_ != nullptr) {
        SDL_DestroyTexture(prescaled_);
    }
    prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                   Screen::width * factor_x, Screen::height * factor_y);
    prescale_x_ = prescaled_ != nullptr ? factor_x : 0;
    prescale_y_ = prescaled_ != nullptr ? factor_y : 0;
    if (prescaled_ != nullptr) {
        SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
    }
    return prescaled_ != nullptr;
}

void SdlHost::compose_frame(const Screen& screen) {
    const Palette& palette = screen.palette();
    const Screen::Pixels& pixels = screen.pixels();
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const Rgb& colour = palette[pixels[i]];
        argb_[i] = 0xFF000000U | (static_cast<std::uint32_t>(colour.r) << 16) |
                   (static_cast<std::uint32_t>(colour.g) << 8) | colour.b;
    }
    if (help_open_) {
        draw_help_overlay(argb_);
    }
}

void SdlHost::present(const Screen& screen, std::size_t keys_still_queued) {
    needs_present_ = false;
    shown_revision_ = screen.revision();
    if (window_ == nullptr || (!direct_ && renderer_ == nullptr)) {
        return;
    }
    // When the frame is ready to be sent: the rest is SDL's and the display's.
    Uint64 ready = 0;
    if (direct_) {
        if (!present_to_surface(screen, ready)) {
            return;
        }
    } else {
        compose_frame(screen);
        ready = SDL_GetPerformanceCounter();
        present_by_renderer();
    }
    if (stats_.on()) {
        stats_.frame_presented(ready, SDL_GetPerformanceCounter(), keys_still_queued,
                               static_cast<double>(SDL_GetPerformanceFrequency()) / 1e6);
    }
}

bool SdlHost::present_to_surface(const Screen& screen, Uint64& ready) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!frame_format(surface)) {
        return false;
    }
    const FrameLayout layout = frame_layout(surface->w, surface->h, options_.square_pixels);
    int window_w = 0;
    int window_h = 0;
    SDL_GetWindowSize(window_, &window_w, &window_h);
    translator_.set_pointer_frame({layout, surface->w, surface->h, window_w, window_h});
    // A new surface (the window's size changed), the help, or coming back
    // from it: the whole window. Otherwise only what changed on the screen.
    const bool whole = whole_frames_ || help_open_ || !surface_current_ ||
                       surface != shown_surface_ || !(layout == shown_layout_);
    std::vector<ScreenRect> changed;
    if (whole) {
        changed.push_back({0, 0, Screen::width, Screen::height});
        compose_frame(screen);
    } else {
        changed = changed_rects(shown_pixels_, screen.pixels());
        if (changed.empty()) {
            ready = SDL_GetPerformanceCounter();
            return true;
        }
        const Palette& palette = screen.palette();
        const Screen::Pixels& pixels = screen.pixels();
        for (const ScreenRect& rect : changed) {
            for (int y = rect.y; y < rect.y + rect.height; ++y) {
                const std::size_t row = static_cast<std::size_t>(y) * Screen::width;
                for (int x = rect.x; x < rect.x + rect.width; ++x) {
                    const Rgb& colour = palette[pixels[row + static_cast<std::size_t>(x)]];
                    argb_[row + static_cast<std::size_t>(x)] =
                        0xFF000000U | (static_cast<std::uint32_t>(colour.r) << 16) |
                        (static_cast<std::uint32_t>(colour.g) << 8) | colour.b;
                }
            }
        }
    }
    const bool locked = SDL_MUSTLOCK(surface);
    if (locked && SDL_LockSurface(surface) != 0) {
        return false;
    }
    if (whole) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    }
    update_rects_.clear();
    for (const ScreenRect& rect : changed) {
        const SDL_Rect drawn = draw_scaled(surface, layout, argb_, rect, columns_);
        if (drawn.w > 0 && drawn.h > 0) {
            update_rects_.push_back(drawn);
        }
    }
    if (locked) {
        SDL_UnlockSurface(surface);
    }
    ready = SDL_GetPerformanceCounter();
    if (whole) {
        SDL_UpdateWindowSurface(window_);
    } else if (!update_rects_.empty()) {
        SDL_UpdateWindowSurfaceRects(window_, update_rects_.data(),
                                     static_cast<int>(update_rects_.size()));
    }
    shown_surface_ = surface;
    shown_layout_ = layout;
    surface_current_ = !help_open_;
    shown_pixels_ = screen.pixels();
    return true;
}

void SdlHost::present_by_renderer() {
    SDL_UpdateTexture(frame_, nullptr, argb_.data(), Screen::width * 4);

    int output_w = 0;
    int output_h = 0;
    SDL_GetRendererOutputSize(renderer_, &output_w, &output_h);
    const FrameLayout layout = frame_layout(output_w, output_h, options_.square_pixels);
    int window_w = 0;
    int window_h = 0;
    SDL_GetWindowSize(window_, &window_w, &window_h);
    translator_.set_pointer_frame({layout, output_w, output_h, window_w, window_h});
    const SDL_Rect target{layout.x, layout.y, layout.width, layout.height};
    // SDL's software renderer smooths slowly: there each screen pixel goes
    // straight to whole window pixels, some rows one taller than others,
    // which blurs nothing at all.
    const bool prescaled = layout.prescale_x > 0 && !software_ &&
                           ensure_prescaled(std::min(layout.prescale_x, max_prescale_),
                                            std::min(layout.prescale_y, max_prescale_)) &&
                           SDL_SetRenderTarget(renderer_, prescaled_) == 0 &&
                           SDL_RenderCopy(renderer_, frame_, nullptr, nullptr) == 0;
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, prescaled ? prescaled_ : frame_, nullptr, &target);
    SDL_RenderPresent(renderer_);
}

void SdlHost::take_screenshot(const Screen& screen) {
    const std::string png = screen_png(screen);
    if (png.empty()) {
        report_failure("linesketch: screenshot not written: cannot encode the screen as PNG");
        return;
    }
    // Each name is taken by creating it: one that is there, or that appears
    // while the screen is being encoded, or a link planted under it, is
    // never written through; the next number is tried instead.
    for (int number = 1; number <= 999; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "linesketch-%03d.png", number);
        bool taken = false;
        const FileResult written = write_new_file(name, png, taken);
        if (taken) {
            continue;
        }
        // Someone started from a desktop sees no standard error: the title says it too.
        if (written.ok) {
            report(std::string("linesketch: wrote ") + name);
        } else {
            report_failure("linesketch: screenshot not written: " + written.reason);
        }
        return;
    }
    report_failure("linesketch: screenshot not written: linesketch-999.png is taken");
}

void SdlHost::report_failure(const std::string& message) {
    std::cerr << message << '\n';
    report(message);
}

}  // namespace linesketch
