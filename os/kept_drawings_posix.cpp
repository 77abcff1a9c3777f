// Kept unsaved drawings on POSIX: in $XDG_STATE_HOME/linesketch or
// ~/.local/state/linesketch. A session's lock is a file it holds flock on,
// which the kernel lets go when the process dies however it dies.

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "os/kept_drawings.h"
#include "os/kept_drawings_internal.h"
#include "platform/printable_name.h"

namespace linesketch {
namespace {

bool is_absolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

std::string home_folder() {
    const char* home = std::getenv("HOME");
    if (is_absolute(home)) {
        return home;
    }
    const passwd* user = ::getpwuid(::geteuid());
    return user != nullptr && is_absolute(user->pw_dir) ? user->pw_dir : "";
}

bool same_file(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::string kept_drawings_folder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (is_absolute(state)) {
        return std::string(state) + "/linesketch";
    }
    const std::string home = home_folder();
    return home.empty() ? "" : home + "/.local/state/linesketch";
}

namespace kept_system {

extern const PathRules path_rules{'/', "/", 1};

std::string shown_path(const std::string& path) {
    return printable_name(path);
}

std::string shown_kept_path(const std::string& path) {
    const std::string home = home_folder();
    if (home.size() > 1 && path.starts_with(home + "/")) {
        return printable_name("~" + path.substr(home.size()));
    }
    return printable_name(path);
}

// Private to the user, as state folders are meant to be.
int make_folder(const std::string& path) {
    return ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST ? errno : 0;
}

// Another user's folder could read the drawings or plant links where the
// journal goes.
int check_folder(const std::string& folder, std::string& why) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        return errno;
    }
    if (!S_ISDIR(status.st_mode)) {
        return ENOTDIR;
    }
    if (status.st_uid != ::geteuid()) {
        why = "it belongs to another user";
        return EPERM;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return errno;
    }
    return 0;
}

std::array<unsigned char, 4> random_bytes() {
    std::array<unsigned char, 4> bytes{};
    if (::getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK) !=
        static_cast<ssize_t>(bytes.size())) {
        // Without the kernel's randomness, the process and the clock still
        // differ between sessions; a clash is only a name tried again.
        const auto mixed = static_cast<unsigned>(::getpid()) * 2654435761U ^
                           static_cast<unsigned>(std::time(nullptr)) ^
                           static_cast<unsigned>(std::clock());
        std::memcpy(bytes.data(), &mixed, bytes.size());
    }
    return bytes;
}

// The lock is also no lock when it is no longer the file at path: a
// starting session names its lock only once it holds it, and one that finds
// its lock taken tries another name.
FileHandle take_lock(const std::string& path, bool creating, int& error) {
    const int fd = ::open(
        path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (creating ? O_CREAT | O_EXCL : 0), 0600);
    if (fd < 0) {
        error = errno;
        return no_file;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !same_file(fd, path)) {
        error = EWOULDBLOCK;
        ::close(fd);
        return no_file;
    }
    return fd;
}

void release_lock(const std::string& path, FileHandle lock) {
    ::unlink(path.c_str());
    ::close(static_cast<int>(lock));
}

std::vector<std::string> names_in(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name.starts_with(prefix)) {
            names.emplace_back(name);
        }
    }
    ::closedir(directory);
    return names;
}

FileHandle open_journal(const std::string& path, std::size_t limit, std::time_t& written) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return no_file;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::size_t>(status.st_size) > limit) {
        ::close(fd);
        return no_file;
    }
    written = status.st_mtime;
    return fd;
}

long read_some(FileHandle file, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(file), buffer, size);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

void close_file(FileHandle file) {
    ::close(static_cast<int>(file));
}

void remove_file(const std::string& path) {
    ::unlink(path.c_str());
}

std::tm local_time(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    return local;
}

// A new hard link never replaces a file; the journal's own name goes once
// the new one is there.
Naming give_name(const std::string& folder, const std::string& journal, const std::string& kept,
                 int& error) {
    if (::link(journal.c_str(), kept.c_str()) == 0) {
        ::unlink(journal.c_str());
        sync_folder(folder);
        return Naming::done;
    }
    if (errno == EEXIST) {
        return Naming::taken;
    }
    // A file system without hard links: a rename where the name is free.
    if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) {
        struct stat existing {};
        if (::lstat(kept.c_str(), &existing) == 0) {
            return Naming::taken;
        }
        if (::rename(journal.c_str(), kept.c_str()) == 0) {
            sync_folder(folder);
            return Naming::done;
        }
    }
    error = errno;
    return Naming::failed;
}

}  // namespace kept_system
}  // namespace linesketch
