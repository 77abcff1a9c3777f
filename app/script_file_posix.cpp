// Opening the key script on POSIX. A script that cannot be read twice
// (standard input, a pipe, a FIFO) is copied to a file removed as soon as it
// is made, which lives only as long as the stream that reads it.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "app/script_file.h"
#include "app/script_file_internal.h"
#include "os/replace_file.h"
#include "os/signals.h"

namespace linesketch {

using namespace script_parts;

namespace {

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

// Waits until source can be read, then reads it. A pipe, a FIFO or a
// terminal can keep a read waiting for as long as its writer likes, and the
// signals are caught, so a plain read would let them go by: the wait in
// poll() ends for a signal too, and the copy's loop then looks for it.
// source may be non-blocking.
ScriptRead read_when_ready(int source, char* buffer, std::size_t size) {
    const int wake = signal_wake_fd();
    std::array<pollfd, 2> fds = {{{source, POLLIN, 0}, {wake, POLLIN, 0}}};
    if (::poll(fds.data(), wake >= 0 ? 2 : 1, -1) < 0) {
        if (errno == EINTR) {
            return {ScriptRead::Status::again};
        }
        // The read that follows says what is wrong.
    } else if (fds[1].revents != 0) {
        clear_signal_wake();
        return {ScriptRead::Status::again};
    } else if (fds[0].revents == 0) {
        return {ScriptRead::Status::again};
    }
    const ssize_t got = ::read(source, buffer, size);
    if (got < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
            return {ScriptRead::Status::again};
        }
        return {ScriptRead::Status::failed, 0, errno};
    }
    if (got == 0) {
        return {ScriptRead::Status::end};
    }
    return {ScriptRead::Status::bytes, static_cast<std::size_t>(got)};
}

// Copies a script that cannot be read twice (standard input, a pipe) into an
// unnamed temporary file, so that it is never held in memory.
std::optional<ScriptFailure> copy_to_temporary(int source, const std::string& name,
                                               std::fstream& script) {
    const int copy = open_unnamed_file(script);
    if (copy < 0) {
        return no_copy(name, errno);
    }
    auto failure = copy_script(
        name,
        [source](char* buffer, std::size_t size) { return read_when_ready(source, buffer, size); },
        [copy](std::string_view bytes) { return write_all(system_file_calls(), copy, bytes); });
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
    if (file == "-") {
        return copy_to_temporary(STDIN_FILENO, name, script);
    }
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return unreadable(name, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return unreadable(name, EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        // Without O_NONBLOCK the open of a FIFO would wait, deaf to signals,
        // for a writer that may never come; the reads then wait in poll,
        // where a FIFO reads as ready only once a writer has come.
        const int source = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (source < 0) {
            return unreadable(name, errno);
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
        return unreadable(name, errno);
    }
    return std::nullopt;
}

}  // namespace linesketch
