#include "hosts/window/signal_watcher.h"

#include "os/signals.h"

#ifdef _WIN32
#include <atomic>
#else
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace linesketch {

#ifdef _WIN32
namespace {

// The event that the console's Ctrl+C thread pushes.
std::atomic<Uint32> signal_event{0};

void push_signal_event() {
    SDL_Event event{};
    event.type = signal_event.load();
    SDL_PushEvent(&event);
}

}  // namespace

// Windows tells of Ctrl+C on a thread of its own, which pushes the event.
void SignalWatcher::start(Uint32 event) {
    signal_event = event;
    set_signal_waker(push_signal_event);
}

void SignalWatcher::stop() {
    set_signal_waker(nullptr);
}
#else
// A thread of its own waits for the signals' wake-up and pushes the event.
void SignalWatcher::start(Uint32 event) {
    const int signal_fd = signal_wake_fd();
    if (signal_fd < 0 || ::pipe2(stop_pipe_, O_CLOEXEC) != 0) {
        return;
    }
    thread_ = std::thread([signal_fd, stop_fd = stop_pipe_[0], event] {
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
                SDL_Event wake{};
                wake.type = event;
                SDL_PushEvent(&wake);
            }
        }
    });
}

void SignalWatcher::stop() {
    if (thread_.joinable()) {
        ::close(stop_pipe_[1]);
        thread_.join();
        ::close(stop_pipe_[0]);
    }
}
#endif

}  // namespace linesketch
