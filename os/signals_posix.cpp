// Signals on POSIX: caught with sigaction, noted in flags and told to a
// host waiting in poll() through a pipe of its own.

#include "os/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace linesketch {
namespace {

volatile std::sig_atomic_t terminate_requested = 0;
volatile std::sig_atomic_t interrupt_requested = 0;
volatile std::sig_atomic_t size_changed = 0;

// The self-pipe: the handler writes a byte, a waiting host polls the other end.
int wake_read_fd = -1;
volatile std::sig_atomic_t wake_write_fd = -1;

extern "C" void note_signal(int number) {
    if (number == SIGINT) {
        interrupt_requested = 1;
    } else if (number == SIGWINCH) {
        size_changed = 1;
    } else {
        terminate_requested = 1;
    }
    const int saved_errno = errno;
    if (wake_write_fd >= 0) {
        const char byte = 1;
        // A full pipe already wakes the host; nothing more to say.
        [[maybe_unused]] const ssize_t written = ::write(wake_write_fd, &byte, 1);
    }
    errno = saved_errno;
}

}  // namespace

void catch_signals() {
    int fds[2];
    if (wake_read_fd < 0 && ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wake_read_fd = fds[0];
        wake_write_fd = fds[1];
    }
    struct sigaction action {};
    action.sa_handler = note_signal;
    // Reads and writes go on after a signal; the waits that must end for one
    // watch signal_wake_fd instead.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGWINCH}) {
        sigaction(number, &action, nullptr);
    }
    // A write past the file-size limit (ulimit -f) then fails with EFBIG, as
    // a full disk fails with ENOSPC, instead of killing the program with its
    // drawing unsaved.
    std::signal(SIGXFSZ, SIG_IGN);
    // A write to a closed pipe (standard error read by a program that has
    // ended, a display connection gone) fails with EPIPE, and the writer
    // goes on without that line, instead of ending the session unsaved.
    std::signal(SIGPIPE, SIG_IGN);
}

HostSignal take_signal() {
    if (terminate_requested != 0) {
        terminate_requested = 0;
        return HostSignal::terminate;
    }
    if (interrupt_requested != 0) {
        interrupt_requested = 0;
        return HostSignal::interrupt;
    }
    return HostSignal::none;
}

bool take_size_change() {
    const bool changed = size_changed != 0;
    size_changed = 0;
    return changed;
}

int signal_wake_fd() {
    return wake_read_fd;
}

void clear_signal_wake() {
    char bytes[64];
    while (wake_read_fd >= 0 && ::read(wake_read_fd, bytes, sizeof bytes) > 0) {
    }
}

namespace {

volatile std::sig_atomic_t stop_requested = 0;
volatile std::sig_atomic_t continued = 0;

void wake_host() {
    const int saved_errno = errno;
    if (wake_write_fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_write_fd, &byte, 1);
    }
    errno = saved_errno;
}

extern "C" void note_job_control(int number) {
    if (number == SIGTSTP) {
        stop_requested = 1;
    } else {
        continued = 1;
    }
    wake_host();
}

void handle_job_control(int number) {
    struct sigaction action {};
    action.sa_handler = note_job_control;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
}

}  // namespace

void catch_job_control() {
    handle_job_control(SIGTSTP);
    handle_job_control(SIGCONT);
}

bool take_stop_request() {
    const bool requested = stop_requested != 0;
    stop_requested = 0;
    return requested;
}

bool take_continued() {
    const bool went_on = continued != 0;
    continued = 0;
    return went_on;
}

void stop_for_job_control(bool whole_group) {
    // A stop that arrives while this one is made must not stop the process a
    // second time: SIGTSTP stays blocked until the default action is set and
    // the signal sent, so that the one stop happens at the unblock, and again
    // until the handler is back.
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &tstp, &before);
    std::signal(SIGTSTP, SIG_DFL);
    ::kill(whole_group ? 0 : ::getpid(), SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    sigprocmask(SIG_BLOCK, &tstp, nullptr);
    handle_job_control(SIGTSTP);
    sigdelset(&before, SIGTSTP);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

bool termination_pending() {
    return terminate_requested != 0;
}

}  // namespace linesketch
