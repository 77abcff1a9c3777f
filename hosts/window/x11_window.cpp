#include "hosts/window/x11_window.h"

namespace linesketch {
namespace {

// The frame as SDL knows it, where it knows it at all.
WindowBorders sdl_borders(SDL_Window* window) {
    WindowBorders borders;
    if (SDL_GetWindowBordersSize(window, &borders.top, &borders.left, &borders.bottom,
                                 &borders.right) != 0) {
        return {};
    }
    return borders;
}

}  // namespace
}  // namespace linesketch

#if defined(LINESKETCH_WINDOW_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <SDL_syswm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "os/signals.h"

namespace linesketch {
namespace {

// X reports errors to one function for the whole process, which is given
// nothing but the display and the error: what it needs to know lies here.
std::atomic<XID> watched_window{0};
std::atomic<bool> window_gone{false};
// A window whose properties are being read, which may go at any moment.
std::atomic<XID> probed_window{0};
// The handler that was there before, X's own, which the errors about
// anything else still go to.
XErrorHandler next_handler = nullptr;

int on_x_error(Display* display, XErrorEvent* error) {
    const XID window = watched_window.load();
    if (window != 0 && error->resourceid == window) {
        // Once gone, whatever still names the window fails, each in its own way.
        const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
        if (gone && !window_gone.exchange(true)) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
        if (gone || window_gone.load()) {
            return 0;
        }
    }
    if (const XID probed = probed_window.load(); probed != 0 && error->resourceid == probed) {
        return 0;
    }
    return next_handler != nullptr ? next_handler(display, error) : 0;
}

// The thread that opened the window and runs the session.
std::thread::id session_thread;

// Called by Xlib when a connection to the display is lost (the X server
// killed, or this client's connection cut), from inside whichever call met
// it. It must not return: Xlib would then end the process with status 1 and
// nothing kept (XSetIOErrorExitHandler's default, where there is one). SDL
// sets no handler of its own here, so this is the one Xlib calls.
int on_x_connection_lost(Display* /*display*/) {
    if (std::this_thread::get_id() != session_thread) {
        // SDL's timer or the signal watcher, waking the session's wait, met
        // it first; the session's thread meets it at its next look at the
        // display, which it waits on, and ends the program from there.
        for (;;) {
            ::pause();
        }
    }
    if (watched_window.load() == 0) {
        // Gone before the window was there: no window could open.
        std::fputs("linesketch: no window can open: the display went away\n", stderr);
        end_at_once(1);
    }
    // Nothing goes to X any more: the end a closed window has, from here.
    end_at_once(0);
}

bool x11_info(SDL_Window* window, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
           info.subsystem == SDL_SYSWM_X11 && info.info.x11.display != nullptr;
}

// The 32-bit items of a property of the given type (at most limit of them),
// or none where the window has no such property.
std::vector<unsigned long> property_items(Display* display, Window window, Atom property,
                                          Atom item_type, long limit) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, property, 0, limit, False, item_type, &type, &format,
                           &count, &left, &data) == Success &&
        type == item_type && format == 32) {
        // Xlib hands 32-bit items over as longs.
        const auto* first = reinterpret_cast<const unsigned long*>(data);
        items.assign(first, first + count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return items;
}

// The window a property of window names, or None where there is none.
Window window_property(Display* display, Window window, Atom property) {
    probed_window = window;
    const std::vector<unsigned long> items =
        property_items(display, window, property, XA_WINDOW, 1);
    probed_window = 0;
    return items.size() == 1 ? static_cast<Window>(items[0]) : None;
}

bool root_supports(Display* display, Window root, Atom supported, Atom wanted) {
    const std::vector<unsigned long> atoms =
        property_items(display, root, supported, XA_ATOM, 4096);
    return std::find(atoms.begin(), atoms.end(), wanted) != atoms.end();
}

}  // namespace

void catch_x_errors() {
    if (XErrorHandler previous = XSetErrorHandler(on_x_error); previous != on_x_error) {
        next_handler = previous;
    }
    session_thread = std::this_thread::get_id();
    XSetIOErrorHandler(on_x_connection_lost);
}

void watch_x_window(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (x11_info(window, info)) {
        watched_window = info.info.x11.window;
        window_gone = false;
    }
}

void forget_x_window() {
    watched_window = 0;
}

WindowBorders window_borders(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!x11_info(window, info)) {
        return sdl_borders(window);
    }
    Display* display = info.info.x11.display;
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", True);
    if (extents == None) {
        return {};
    }
    const std::vector<unsigned long> sides =
        property_items(display, info.info.x11.window, extents, XA_CARDINAL, 4);
    if (sides.size() != 4) {
        return {};
    }
    // Left, right, top and bottom, as the convention lists them; a side
    // wider than a screen is no frame.
    auto side = [&sides](std::size_t i) {
        return static_cast<int>(std::min<unsigned long>(sides[i], 4096));
    };
    return {side(2), side(0), side(3), side(1)};
}

bool can_show_full_screen(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!x11_info(window, info)) {
        return true;
    }
    Display* display = info.info.x11.display;
    // The desktop's conventions: a window manager names a window of its own
    // on the root window, that window names itself (one that has gone
    // leaves the name behind, not the window), and the root lists the
    // window states the manager carries out.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    const Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    const Atom full_screen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    if (check == None || supported == None || full_screen == None) {
        return false;
    }
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0) {
        return false;
    }
    const Window root = attributes.root;
    const Window manager = window_property(display, root, check);
    return manager != None && window_property(display, manager, check) == manager &&
           root_supports(display, root, supported, full_screen);
}

}  // namespace linesketch

#else

namespace linesketch {

void catch_x_errors() {}
void watch_x_window(SDL_Window* /*window*/) {}
void forget_x_window() {}
WindowBorders window_borders(SDL_Window* window) {
    return sdl_borders(window);
}
bool can_show_full_screen(SDL_Window* /*window*/) {
    return true;
}

}  // namespace linesketch

#endif
