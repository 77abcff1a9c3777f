#include "hosts/window/sdl_host.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "hosts/window/frame_layout.h"
#include "hosts/window/x11_window.h"
#include "os/replace_file.h"
#include "os/signals.h"
#include "platform/break_wait.h"
#include "platform/cursor_marker.h"
#include "png/screenshot.h"

namespace linesketch {
namespace {

// What an input is to the help and the break's question: a click (a press,
// or a mark), what follows one (a drag, a release), or a key of any kind.
UserInput user_input(const WindowInput& input) {
    if (input.kind != WindowInput::Kind::action) {
        return UserInput::key;
    }
    switch (input.action.kind) {
        case HostAction::Kind::press:
        case HostAction::Kind::mark:
            return UserInput::click;
        case HostAction::Kind::drag:
            return UserInput::move;
        case HostAction::Kind::release:
            return UserInput::release;
        case HostAction::Kind::undo:
        case HostAction::Kind::redo:
        case HostAction::Kind::reopen:
            break;
    }
    return UserInput::key;
}

// The scale the window is made at: the one asked for where it fits the
// desktop (the frame, unknown before the window is there, aside), or the
// largest whole multiple that leaves room for the desktop's panels and the
// window's frame.
int starting_scale(const WindowOptions& options) {
    SDL_Rect usable{};
    const bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0;
    if (options.scale > 0) {
        return known && !options.fullscreen
                   ? fitting_scale(options.scale, usable.w, usable.h, {}, options.square_pixels)
                   : options.scale;
    }
    if (!known) {
        return 2;
    }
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

std::unique_ptr<WindowHost> open_window(const WindowOptions& options, std::string& error) {
    auto host = std::make_unique<SdlHost>();
    if (!host->open(options, error)) {
        return nullptr;
    }
    return host;
}

SdlHost::~SdlHost() {
    signal_watcher_.stop();
    title_.close();
    restore_display();
    stats_.write();
    if (sdl_started_) {
        SDL_Quit();
        forget_x_window();
    }
}

bool SdlHost::open(const WindowOptions& options, std::string& error) {
    options_ = options;
    if (const char* path = SDL_getenv("LINESKETCH_FRAME_STATS")) {
        stats_ = FrameStats(path);
    }
    if (const char* whole = SDL_getenv("LINESKETCH_WHOLE_FRAMES")) {
        whole_frames_ = *whole != '\0' && std::string_view(whole) != "0";
    }
    if (!start_sdl(error) || !create_window(error)) {
        return false;
    }
    watch_x_window(window_);
    title_.attach(window_);
    if (options_.scale > 0 && !options_.fullscreen) {
        fit_asked_scale();
    }
    // The picture at scale 1 in its shape; the window manager learns it
    // through the size hints.
    SDL_SetWindowMinimumSize(window_, Screen::width, shown_height(options.square_pixels));
    signal_watcher_.start(wake_event_);
    SDL_StartTextInput();
    return true;
}

bool SdlHost::start_sdl(std::string& error) {
    // The program decides itself what Ctrl+C and the signals mean.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A drawing program has no reason to keep the screensaver away, and
    // asking for it costs a D-Bus round trip at start-up.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    software_ = use_software_renderer(options_.renderer);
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
    wake_event_ = SDL_RegisterEvents(2);
    if (wake_event_ == static_cast<Uint32>(-1)) {
        error = "no SDL event type left";
        return false;
    }
    title_event_ = wake_event_ + 1;
    title_.set_up(options_.title, options_.kept_drawings, title_event_);
    return true;
}

bool SdlHost::create_window(std::string& error) {
    const int scale = starting_scale(options_);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    const std::string title = title_.usual();
    // OpenGL's libraries say as much as SDL's when they look for a device.
    const QuietStandardError quiet;
    auto create = [&](Uint32 extra) {
        return SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                Screen::width * scale, shown_height(options_.square_pixels) * scale,
                                flags | extra);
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
    return make_presenter(error);
}

void SdlHost::fit_asked_scale() {
    int width = 0;
    SDL_GetWindowSize(window_, &width, nullptr);
    const int scale = width / Screen::width;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &usable) != 0) {
        return;
    }
    // A window larger than the desktop hides the status line off-screen.
    const WindowBorders borders = window_borders(window_);
    const int fits = fitting_scale(scale, usable.w, usable.h, borders, options_.square_pixels);
    if (fits < scale) {
        SDL_SetWindowSize(window_, Screen::width * fits,
                          shown_height(options_.square_pixels) * fits);
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    if (fits < options_.scale) {
        const bool framed = borders.top + borders.left + borders.bottom + borders.right > 0;
        std::cerr << "linesketch: --scale " << options_.scale << " does not fit the desktop ("
                  << usable.w << " x " << usable.h << (framed ? " with the window's frame" : "")
                  << "); using --scale " << fits << '\n';
    }
}

bool SdlHost::make_presenter(std::string& error) {
    if (software_) {
        presenter_ = surface_presenter(window_, options_.square_pixels, whole_frames_);
    }
    if (presenter_ == nullptr) {
        presenter_ = renderer_presenter(window_, software_, options_.square_pixels, error);
    }
    return presenter_ != nullptr;
}

void SdlHost::report(std::string_view message) {
    title_.show(message);
}

void SdlHost::rename(std::string_view title) {
    title_.rename(title);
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
    // A signal or a closed window ends the wait at once, as an answer does.
    BreakWait question(SDL_GetTicks64());
    bool pausing = true;
    SDL_Event event;
    for (;;) {
        if (take_signal() != HostSignal::none) {
            return;
        }
        const Uint64 now = SDL_GetTicks64();
        if (pausing && !question.pausing(now)) {
            // What came in the pause and still waits in SDL's queue is
            // dropped with the rest.
            pausing = false;
            SDL_PumpEvents();
            SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
            SDL_FlushEvents(SDL_MOUSEMOTION, SDL_MOUSEWHEEL);
            continue;
        }
        const int timeout = question.wait_ms(now);
        if (timeout >= 0 ? SDL_WaitEventTimeout(&event, timeout) == 0
                         : SDL_WaitEvent(&event) == 0) {
            if (timeout >= 0) {
                continue;
            }
            return;
        }
        if (event.type == SDL_WINDOWEVENT) {
            needs_present_ = true;
            present(screen);
            continue;
        }
        if (event.type == title_event_) {
            title_.message_over();
            continue;
        }
        inputs_.clear();
        translator_.translate(event, inputs_);
        const Uint64 came = SDL_GetTicks64();
        for (const WindowInput& input : inputs_) {
            if (input.kind == WindowInput::Kind::quit ||
                question.answers(user_input(input), came)) {
                return;
            }
        }
    }
}

void SdlHost::restore_display() {
    presenter_.reset();
    if (window_ != nullptr) {
        title_.attach(nullptr);
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
}

bool SdlHost::handle(const SDL_Event& event, const Screen& screen, Keyboard& keyboard) {
    if (event.type == SDL_WINDOWEVENT) {
        // The window was shown again, uncovered or resized: the next frame
        // draws every pixel of it.
        needs_present_ = true;
        return false;
    }
    if (event.type == title_event_) {
        title_.message_over();
        return false;
    }
    inputs_.clear();
    translator_.translate(event, inputs_);
    for (const WindowInput& input : inputs_) {
        if (input.kind != WindowInput::Kind::quit) {
            title_.user_acted();
        }
        // Closing the window goes through the help; the break closes it.
        if (input.kind == WindowInput::Kind::break_key && help_.is_open()) {
            help_.close();
            needs_present_ = true;
        } else if (input.kind != WindowInput::Kind::quit) {
            const bool help_was_open = help_.is_open();
            if (help_.takes(user_input(input))) {
                needs_present_ = needs_present_ || (help_was_open && !help_.is_open());
                continue;
            }
        }
        switch (input.kind) {
            case WindowInput::Kind::key:
                keyboard.press_key(input.key);
                if (stats_.on()) {
                    stats_.key_pressed(SDL_GetPerformanceCounter());
                }
                break;
            case WindowInput::Kind::break_key:
                keyboard.press_break();
                break;
            case WindowInput::Kind::screenshot:
                take_screenshot(screen);
                break;
            case WindowInput::Kind::toggle_fullscreen:
                toggle_full_screen();
                break;
            case WindowInput::Kind::help:
                help_.open();
                needs_present_ = true;
                break;
            case WindowInput::Kind::action:
                keyboard.press_action(input.action);
                break;
            case WindowInput::Kind::quit:
                return true;
        }
    }
    return false;
}

void SdlHost::toggle_full_screen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    // Where nothing would carry it out, SDL would still take the desktop's
    // size for the window's, and the picture would be laid out for a window
    // that is not there.
    // No window manager shows the title either, which is why it is said on
    // standard error too.
    if (!full && !can_show_full_screen(window_)) {
        report_failure("linesketch: full screen needs a window manager");
        return;
    }
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    needs_present_ = true;
}

void SdlHost::present(const Screen& screen, std::size_t keys_still_queued) {
    if (presenter_ == nullptr) {
        return;
    }
    if (needs_present_) {
        presenter_->redraw_whole();
    }
    needs_present_ = false;
    shown_revision_ = screen.revision();
    if (!options_.plain_cursor) {
        // Where the status line cannot say, the cursor has not moved.
        if (const auto at = cursor_from_status(screen)) {
            cursor_ = at;
        }
    }
    PointerFrame pointer;
    const std::uint64_t ready = presenter_->present({screen, cursor_, help_.is_open()}, pointer);
    if (pointer.output_width > 0) {
        translator_.set_pointer_frame(pointer);
    }
    if (ready != 0 && stats_.on()) {
        stats_.frame_presented(ready, SDL_GetPerformanceCounter(), keys_still_queued,
                               static_cast<double>(SDL_GetPerformanceFrequency()) / 1e6);
    }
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
