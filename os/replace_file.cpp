#include "os/replace_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace linesketch {
namespace {

// As many links as the kernel follows in one path before it says ELOOP.
constexpr int most_links = 40;

// Name clashes a new temporary file may meet before the save gives up.
constexpr int most_attempts = 100;

FileResult failure(const std::string& path, const char* what, int error) {
    return {false, path + ": " + what + ": " + std::strerror(error)};
}

std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A link's relative target is read from the link's own directory.
std::string beside_link(const std::string& link, const std::string& target) {
    const auto slash = link.rfind('/');
    if (slash == std::string::npos || (!target.empty() && target.front() == '/')) {
        return target;
    }
    return link.substr(0, slash + 1) + target;
}

// Returns 0 or the error.
int read_link(const std::string& link, std::size_t length_hint, std::string& target) {
    std::vector<char> buffer(length_hint + 1);
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            return errno;
        }
        // A link may have grown since it was looked at.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(length));
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The file a save under a name replaces: the name's own file, or the one at
// the end of its links, which need not exist yet.
struct Target {
    std::string path;
    bool exists = false;
    struct stat status {};
};

// Returns 0 or the error.
int find_target(const std::string& path, Target& target) {
    target.path = path;
    for (int links = 0;; ++links) {
        if (::lstat(target.path.c_str(), &target.status) != 0) {
            return errno == ENOENT ? 0 : errno;
        }
        if (!S_ISLNK(target.status.st_mode)) {
            target.exists = true;
            return 0;
        }
        if (links == most_links) {
            return ELOOP;
        }
        std::string next;
        const int error =
            read_link(target.path, static_cast<std::size_t>(target.status.st_size), next);
        if (error != 0) {
            return error;
        }
        target.path = beside_link(target.path, next);
    }
}

// Six letters that another save is unlikely to choose; O_EXCL settles a clash.
std::string unique_suffix() {
    static constexpr std::string_view letters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, 6> noise{};
    if (::getentropy(noise.data(), noise.size()) != 0) {
        // Without the kernel's randomness, the process and a count still
        // make each try differ.
        static std::atomic<std::uint64_t> count{0};
        std::uint64_t value = (static_cast<std::uint64_t>(::getpid()) << 20U) + count++;
        for (unsigned char& byte : noise) {
            byte = static_cast<unsigned char>(value % letters.size());
            value /= letters.size();
        }
    }
    std::string suffix;
    for (const unsigned char byte : noise) {
        suffix += letters[byte % letters.size()];
    }
    return suffix;
}

// Opens a new file beside target, or returns -1 with errno set. The kernel
// gives it the bits any new file gets there, from the umask or the
// directory's default ACL.
int create_beside(const std::string& target, std::string& name) {
    const std::string prefix = directory_of(target) + "/." + name_of(target) + ".";
    for (int attempt = 0; attempt < most_attempts; ++attempt) {
        name = prefix + unique_suffix();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// Returns 0 or the error.
int write_all(const FileCalls& calls, int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = calls.write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // A disk that takes nothing now would be asked again forever.
        if (written == 0) {
            return EIO;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// Removes the temporary file on every path that does not rename it.
class TemporaryFile {
  public:
    TemporaryFile(std::string name, int fd, const FileCalls& calls)
        : name_(std::move(name)), fd_(fd), calls_(calls) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!kept_) {
            ::unlink(name_.c_str());
        }
    }
    // The descriptor is closed here, so that a failing close can be told.
    int close() {
        const int result = calls_.close(fd_);
        fd_ = -1;
        return result;
    }
    void keep() { kept_ = true; }
    const std::string& name() const { return name_; }

  private:
    std::string name_;
    int fd_;
    const FileCalls& calls_;
    bool kept_ = false;
};

}  // namespace

const FileCalls& system_file_calls() {
    static const FileCalls calls{
        [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); },
        [](int fd) { return ::fsync(fd); },
        [](int fd) { return ::close(fd); },
        [](const char* from, const char* to) { return ::rename(from, to); },
        [](int fd) { return ::fsync(fd); },
    };
    return calls;
}

FileResult replace_file(const std::string& path, std::string_view bytes, const FileCalls& calls) {
    Target target;
    if (const int error = find_target(path, target); error != 0) {
        return failure(path, "cannot open", error);
    }
    if (target.exists) {
        if (S_ISDIR(target.status.st_mode)) {
            return failure(path, "cannot replace", EISDIR);
        }
        if (!S_ISREG(target.status.st_mode)) {
            return {false, path + ": cannot replace: not a regular file"};
        }
        if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
            return failure(path, "cannot replace", errno);
        }
    }

    std::string name;
    const int fd = create_beside(target.path, name);
    if (fd < 0) {
        return failure(path, "cannot create", errno);
    }
    TemporaryFile temporary(std::move(name), fd, calls);

    if (target.exists) {
        // Keeps the owner when an administrator saves over a user's file.
        // Anyone else can give a file only to themselves, so a refusal
        // changes nothing. It comes first, as it may clear set-id bits.
        const bool owner_kept = ::fchown(fd, target.status.st_uid, target.status.st_gid) == 0;
        static_cast<void>(owner_kept);
        // Before the bytes go in, so that they are never open to more
        // people than the old ones were.
        if (::fchmod(fd, target.status.st_mode & 07777) != 0) {
            return failure(path, "cannot set permissions", errno);
        }
    }
    if (const int error = write_all(calls, fd, bytes); error != 0) {
        return failure(path, "cannot write", error);
    }
    if (calls.fsync(fd) != 0) {
        return failure(path, "cannot write", errno);
    }
    if (temporary.close() != 0) {
        return failure(path, "cannot write", errno);
    }
    if (calls.rename(temporary.name().c_str(), target.path.c_str()) != 0) {
        return failure(path, "cannot replace", errno);
    }
    temporary.keep();

    // The rename itself lasts only once the directory is on the disk too. A
    // directory the user may write but not read cannot be opened to sync,
    // which leaves as much to chance as before there was a sync at all.
    const int directory_fd =
        ::open(directory_of(target.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory_fd < 0) {
        return {};
    }
    const int synced = calls.sync_directory(directory_fd);
    const int error = errno;
    ::close(directory_fd);
    // EINVAL: a file system that cannot sync a directory, so there is
    // nothing more to wait for.
    if (synced != 0 && error != EINVAL) {
        return failure(path, "cannot write", error);
    }
    return {};
}

std::optional<std::string> replace_problem(const std::string& path) {
    auto problem = [&path](const std::string& place, int error) {
        return place == path ? std::string(std::strerror(error))
                             : place + ": " + std::strerror(error);
    };
    Target target;
    // A directory part that is no directory is told of below, as a missing
    // one is.
    if (const int error = find_target(path, target); error != 0 && error != ENOTDIR) {
        return problem(path, error);
    }
    // The file is written beside its target and renamed over it.
    const std::string directory = directory_of(target.path);
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0) {
        return problem(directory, errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return problem(directory, ENOTDIR);
    }
    if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return problem(directory, errno);
    }
    if (!target.exists) {
        return std::nullopt;
    }
    if (S_ISDIR(target.status.st_mode)) {
        return problem(path, EISDIR);
    }
    if (!S_ISREG(target.status.st_mode)) {
        return path + ": not a regular file";
    }
    if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
        return problem(path, errno);
    }
    return std::nullopt;
}

}  // namespace linesketch
