#include "hosts/terminal/terminal_device.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "hosts/terminal/terminal_host.h"
#include "hosts/terminal/terminal_sequences.h"
#include "os/signals.h"

namespace linesketch {
namespace {

// How long the bytes that give the terminal back may wait for a terminal
// that has stopped reading (a frozen link): the program ends all the same.
constexpr int give_back_timeout_ms = 500;

// A description of the terminal of its own, opened without blocking: its
// flags are not those of the descriptor the shell shares with the program,
// which must go on blocking. -1 where the terminal cannot be opened again.
int open_without_blocking(int fd) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    constexpr int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    int opened = ::open(path.c_str(), flags);
    if (opened < 0) {
        char name[256];
        if (::ttyname_r(fd, name, sizeof name) == 0) {
            opened = ::open(name, flags);
        }
    }
    return opened;
}

}  // namespace

std::uint64_t monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

TerminalDevice::~TerminalDevice() {
    if (own_out_fd_) {
        ::close(out_fd_);
    }
}

bool TerminalDevice::open(std::string& error) {
    if (::tcgetattr(STDIN_FILENO, &saved_) != 0) {
        error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
        return false;
    }
    termios& raw = raw_settings_;
    raw = saved_;
    // Every byte as it comes, nothing echoed, no signals or flow control from
    // the line discipline: Ctrl+C, Ctrl+S and Enter are keys like any other.
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    // A terminal that stops reading must not hold the program: the output
    // goes where writes do not block.
    out_fd_ = open_without_blocking(STDOUT_FILENO);
    own_out_fd_ = out_fd_ >= 0;
    if (!own_out_fd_) {
        out_fd_ = STDOUT_FILENO;
        shared_flags_ = ::fcntl(STDOUT_FILENO, F_GETFL);
    }
    // Keys typed before the start are the shell's, not the editor's.
    ::tcflush(STDIN_FILENO, TCIFLUSH);
    if (!enter_raw_mode()) {
        error = std::string("cannot put the terminal in raw mode: ") + std::strerror(errno);
        return false;
    }
    return true;
}

std::string TerminalDevice::ask(std::string_view questions, int wait_ms,
                                const std::function<bool(std::string_view)>& answered,
                                std::uint64_t& asked_ms) {
    write_all(questions);
    asked_ms = monotonic_ms();
    std::string answers;
    const std::uint64_t deadline = asked_ms + static_cast<std::uint64_t>(wait_ms);
    for (std::uint64_t now = monotonic_ms(); now < deadline && !answered(answers);
         now = monotonic_ms()) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, static_cast<int>(deadline - now)) <= 0) {
            continue;
        }
        char bytes[256];
        const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (got > 0) {
            answers.append(bytes, static_cast<std::size_t>(got));
        }
    }
    return answers;
}

bool TerminalDevice::enter_raw_mode() {
    // From the background this stops the program (SIGTTOU) until the shell
    // brings it to the foreground: nothing is sent to a terminal that is
    // not the program's to use.
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw_settings_) != 0) {
        return false;
    }
    if (shared_flags_ >= 0) {
        ::fcntl(STDOUT_FILENO, F_SETFL, shared_flags_ | O_NONBLOCK);
    }
    return true;
}

bool TerminalDevice::give_back(std::string_view restore) {
    // From the background (the program went on after a stop the shell saw,
    // and the shell took the terminal) a change to the terminal would stop
    // the program on top of the stop it is about to make, or the end it is
    // making: SIGTTOU is held off.
    sigset_t ttou;
    sigset_t mask;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::pthread_sigmask(SIG_BLOCK, &ttou, &mask);
    std::string bytes(cut_short_ ? sequences::end_cut_short : "");
    cut_short_ = false;
    bytes += restore;
    const bool written = write_all(bytes, give_back_timeout_ms);
    // Keys not yet read are dropped, as the shell would not expect them;
    // with TCSANOW the settings never wait for output the terminal does not
    // take. A shell that has taken the terminal has its own settings on it
    // and reads its own keys.
    if (::tcgetpgrp(STDIN_FILENO) == ::getpgrp()) {
        ::tcflush(STDIN_FILENO, TCIFLUSH);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    if (shared_flags_ >= 0) {
        ::fcntl(STDOUT_FILENO, F_SETFL, shared_flags_);
    }
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    return written;
}

void TerminalDevice::quiet_standard_error() const {
    if (::isatty(STDERR_FILENO) != 1) {
        return;
    }
    const int quiet = open_without_blocking(STDERR_FILENO);
    if (quiet >= 0) {
        ::dup2(quiet, STDERR_FILENO);
        ::close(quiet);
    }
}

TerminalSize TerminalDevice::size(int cell_width, int cell_height) const {
    TerminalSize size;
    winsize window{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 &&
        window.ws_row > 0) {
        size.columns = window.ws_col;
        size.rows = window.ws_row;
        size.pixel_width = window.ws_xpixel;
        size.pixel_height = window.ws_ypixel;
    }
    if ((size.pixel_width == 0 || size.pixel_height == 0) && cell_width > 0 && cell_height > 0) {
        size.pixel_width = size.columns * cell_width;
        size.pixel_height = size.rows * cell_height;
    }
    return size;
}

bool TerminalDevice::read_waiting(const std::function<bool(std::string_view)>& take) {
    char bytes[4096];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (got > 0) {
            const bool more = take({bytes, static_cast<std::size_t>(got)});
            if (!more || static_cast<std::size_t>(got) < sizeof bytes) {
                return true;
            }
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // With VMIN 0 an empty read means nothing waits, but poll said
        // something did: the terminal has hung up.
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

TerminalDevice::Wait TerminalDevice::wait(int timeout_ms, bool read,
                                          const std::function<bool(std::string_view)>& take) {
    if (wake_pending_) {
        wake_pending_ = false;
        return Wait::signal;
    }
    // A negative descriptor is left out by poll.
    pollfd fds[2] = {{signal_wake_fd(), POLLIN, 0}, {read ? STDIN_FILENO : -1, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout_ms);
    if (ready < 0) {
        return errno == EINTR ? Wait::signal : Wait::closed;
    }
    if (ready == 0) {
        return Wait::timeout;
    }
    if (fds[0].revents != 0) {
        clear_signal_wake();
        return Wait::signal;
    }
    if ((fds[1].revents & POLLIN) != 0) {
        return read_waiting(take) ? Wait::input : Wait::closed;
    }
    return Wait::closed;  // POLLHUP or POLLERR
}

bool TerminalDevice::write_all(std::string_view bytes, int timeout_ms) {
    const std::uint64_t deadline =
        monotonic_ms() + static_cast<std::uint64_t>(std::max(timeout_ms, 0));
    while (!bytes.empty()) {
        const ssize_t written = ::write(out_fd_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            return false;  // the terminal is gone
        }
        int wait_ms = -1;
        if (timeout_ms >= 0) {
            const std::uint64_t now = monotonic_ms();
            if (now >= deadline) {
                cut_short_ = true;
                return false;
            }
            wait_ms = static_cast<int>(deadline - now);
        }
        pollfd fds[2] = {{out_fd_, POLLOUT, 0}, {signal_wake_fd(), POLLIN, 0}};
        if (::poll(fds, 2, wait_ms) > 0 && fds[1].revents != 0) {
            clear_signal_wake();
            wake_pending_ = true;
            // Only an ending gives up: any other signal is followed once
            // the frame is out.
            if (timeout_ms < 0 && termination_pending()) {
                cut_short_ = true;
                return false;
            }
        }
    }
    return true;
}

bool truecolor_named() {
    const char* colorterm = std::getenv("COLORTERM");
    return colorterm != nullptr &&
           (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}

bool terminal_available() {
    return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1;
}

std::string terminal_problem() {
    const bool input = ::isatty(STDIN_FILENO) == 1;
    const bool output = ::isatty(STDOUT_FILENO) == 1;
    if (!input && !output) {
        return "neither standard input nor standard output is a terminal";
    }
    if (!input) {
        return "standard input is not a terminal";
    }
    if (!output) {
        return "standard output is not a terminal";
    }
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        return "TERM is not set, so nothing says that the terminal can move its cursor";
    }
    if (std::strcmp(term, "dumb") == 0) {
        return "TERM is dumb: the terminal cannot move its cursor";
    }
    return {};
}

}  // namespace linesketch
