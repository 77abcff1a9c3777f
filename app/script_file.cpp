#include "app/script_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "os/replace_file.h"
#include "os/signals.h"

namespace linesketch {
namespace {

constexpr int status_failure = 1;

// Where a copy of a script may go: the user's TMPDIR, and /tmp when that
// is unset or cannot be written.
std::vector<std::string> temporary_directories() {
    std::vector<std::string> directories;
    const char* chosen = std::getenv("TMPDIR");
    if (chosen != nullptr && *chosen != '\0') {
        directories.emplace_back(chosen);
    }
    directories.emplace_back("/tmp");
    return directories;
}

// Opens a new file that is removed at once, so that it lives only as long
// as the stream, which reads it; returns a descriptor to write it through,
// or -1 with errno set when none can be made.
int open_unnamed_file(std::fstream& file) {
    for (const std::string& directory : temporary_directories()) {
        std::string path = directory + "/linesketch-keys-XXXXXX";
        const int fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        file.open(path, std::ios::in | std::ios::binary);
        const int open_error = errno;
        ::unlink(path.c_str());
        if (file.is_open()) {
            return fd;
        }
        ::close(fd);
        errno = open_error;
    }
    return -1;
}

ScriptFailure too_large(const std::string& name) {
    return ScriptFailure{"the key script " + name + " is larger than " + key_script_limit_text +
                         ", the largest that is played"};
}

ScriptFailure no_copy(const std::string& name, int error) {
    return ScriptFailure{
        "cannot make a temporary copy of the key script " + name + ": " + std::strerror(error),
        status_failure};
}

// A signal that ends the program (SIGTERM, SIGHUP, SIGINT) while the script
// is still being read ends it there: nothing has been played, so there is
// nothing to draw or save, and the writer may never end on its own.
ScriptFailure ended(const std::string& name) {
    return ScriptFailure{"a signal ended the program while the key script " + name +
                             " was being read; nothing was played",
                         0};
}

bool ending_signal() {
    return take_signal() != HostSignal::none;
}

// Waits until source can be read or a signal ends the program; false for
// the signal. A pipe, a FIFO or a terminal can keep a read waiting for as
// long as its writer likes, and the signals are caught, so a plain read
// would let them go by.
bool wait_for_input(int source) {
    for (;;) {
        if (ending_signal()) {
            return false;
        }
        const int wake = signal_wake_fd();
        std::array<pollfd, 2> fds = {{{source, POLLIN, 0}, {wake, POLLIN, 0}}};
        if (::poll(fds.data(), wake >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            // The read that follows says what is wrong.
            return true;
        }
        if (fds[1].revents != 0) {
            clear_signal_wake();
            continue;
        }
        if (fds[0].revents != 0) {
            return true;
        }
    }
}

// Copies every byte from source to the copy: a short copy would play as a
// shorter script. source may be non-blocking.
std::optional<ScriptFailure> copy_bytes(int source, int copy, const std::string& name) {
    std::vector<char> buffer(std::size_t{1} << 16U);
    std::uint64_t copied = 0;
    for (;;) {
        if (!wait_for_input(source)) {
            return ended(name);
        }
        const ssize_t got = ::read(source, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
                continue;
            }
            return ScriptFailure{"cannot read the key script " + name + ": " +
                                 std::strerror(errno)};
        }
        if (got == 0) {
            return std::nullopt;
        }
        copied += static_cast<std::uint64_t>(got);
        if (copied > key_script_limit) {
            return too_large(name);
        }
        if (const int error =
                write_all(system_file_calls(), copy,
                          std::string_view(buffer.data(), static_cast<std::size_t>(got)));
            error != 0) {
            return no_copy(name, error);
        }
    }
}

// Copies a script that cannot be read twice (standard input, a pipe) into an
// unnamed temporary file, so that it is never held in memory.
std::optional<ScriptFailure> copy_to_temporary(int source, const std::string& name,
                                               std::fstream& script) {
    const int copy = open_unnamed_file(script);
    if (copy < 0) {
        return no_copy(name, errno);
    }
    auto failure = copy_bytes(source, copy, name);
    // A file system may tell of a failed write only at the close.
    if (::close(copy) != 0 && !failure) {
        failure = no_copy(name, errno);
    }
    if (failure) {
        script.close();
    }
    return failure;
}

}  // namespace

std::optional<ScriptFailure> open_script(const std::string& file, const std::string& name,
                                         std::fstream& script) {
    auto unreadable = [&name](int error) {
        return ScriptFailure{"cannot read the key script " + name + ": " + std::strerror(error)};
    };
    if (file == "-") {
        return copy_to_temporary(STDIN_FILENO, name, script);
    }
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return unreadable(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return unreadable(EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        // Without O_NONBLOCK the open of a FIFO would wait, deaf to signals,
        // for a writer that may never come; the reads then wait in poll,
        // where a FIFO reads as ready only once a writer has come.
        const int source = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (source < 0) {
            return unreadable(errno);
        }
        auto failure = copy_to_temporary(source, name, script);
        ::close(source);
        return failure;
    }
    if (static_cast<std::uint64_t>(info.st_size) > key_script_limit) {
        return too_large(name);
    }
    script.open(file, std::ios::in | std::ios::binary);
    if (!script.is_open()) {
        return unreadable(errno);
    }
    return std::nullopt;
}

}  // namespace linesketch
