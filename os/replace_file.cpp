#include "os/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace linesketch {
namespace {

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

mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool write_all(const FileCalls& calls, int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = calls.write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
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
    };
    return calls;
}

FileResult replace_file(const std::string& path, std::string_view bytes, const FileCalls& calls) {
    mode_t mode = new_file_mode();
    bool existing = false;
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0) {
        if (S_ISDIR(target.st_mode)) {
            return failure(path, "cannot replace", EISDIR);
        }
        if (!S_ISREG(target.st_mode)) {
            return {false, path + ": cannot replace: not a regular file"};
        }
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
            return failure(path, "cannot replace", errno);
        }
        mode = target.st_mode & 07777;
        existing = true;
    } else if (errno != ENOENT) {
        return failure(path, "cannot open", errno);
    }

    const std::string directory = directory_of(path);
    std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    std::string pattern = directory + "/." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        return failure(path, "cannot create", errno);
    }
    TemporaryFile temporary(name.data(), fd, calls);

    if (!write_all(calls, fd, bytes)) {
        return failure(path, "cannot write", errno);
    }
    if (::fchmod(fd, mode) != 0) {
        return failure(path, "cannot set permissions", errno);
    }
    // Keeps the owner when an administrator saves over a user's file. Anyone
    // else can give a file only to themselves, so a refusal changes nothing.
    const bool owner_kept = !existing || ::fchown(fd, target.st_uid, target.st_gid) == 0;
    static_cast<void>(owner_kept);
    if (calls.fsync(fd) != 0) {
        return failure(path, "cannot write", errno);
    }
    if (temporary.close() != 0) {
        return failure(path, "cannot write", errno);
    }
    if (calls.rename(temporary.name().c_str(), path.c_str()) != 0) {
        return failure(path, "cannot replace", errno);
    }
    temporary.keep();

    // The rename itself lasts only once the directory is on the disk too.
    const int directory_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory_fd >= 0) {
        ::fsync(directory_fd);
        ::close(directory_fd);
    }
    return {};
}

}  // namespace linesketch
