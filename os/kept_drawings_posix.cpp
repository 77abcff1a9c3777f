// Kept unsaved drawings on POSIX: in $XDG_STATE_HOME/linesketch or
// ~/.local/state/linesketch. The folder is opened once, after it and each
// folder above it up to the home folder has shown that no other user can
// change it; every file is then named relative to that descriptor, never
// through a link, and opened without waiting. A session's lock is a file it
// holds flock on, which the kernel lets go when the process dies however it
// dies.

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "os/kept_drawings.h"
#include "os/kept_drawings_internal.h"
#include "os/replace_file.h"
#include "platform/printable_name.h"

namespace linesketch {
namespace {

bool is_absolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

// A folder's path without the slashes that may end it, "/" kept.
std::string without_end_slash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// path/name, with no doubled slash when path is "/".
std::string joined(const std::string& path, const std::string& name) {
    return path == "/" ? path + name : path + "/" + name;
}

std::string home_from_user_database() {
    const passwd* user = ::getpwuid(::geteuid());
    return user != nullptr && is_absolute(user->pw_dir) ? without_end_slash(user->pw_dir) : "";
}

std::string home_folder() {
    const char* home = std::getenv("HOME");
    return is_absolute(home) ? without_end_slash(home) : home_from_user_database();
}

// Why a variable gives no folder, or empty when it gives one.
std::string unusable(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') {
        return std::string(variable) + " is not set";
    }
    if (!is_absolute(value)) {
        return std::string(variable) + " is not an absolute path (" + printable_name(value) + ")";
    }
    return "";
}

// Opens the folder at fd/name as a folder and nothing else, without
// following a link unless asked.
int open_folder_at(int fd, const char* name, bool follow) {
    return ::openat(fd, name,
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW));
}

// Whether no one but the user (or root, for a folder above the user's
// own) can change what the folder holds: owned by them, written by no one
// else, or a shared folder as /tmp is, root's and sticky, where only an
// entry's owner removes or renames it. 0, or EPERM with the words in why.
int check_part(const struct stat& status, bool own, const std::string& shown, std::string& why) {
    const uid_t user = ::geteuid();
    if (status.st_uid != user && (own || status.st_uid != 0)) {
        why = shown + " belongs to another user";
        return EPERM;
    }
    const bool shared = (status.st_mode & S_ISVTX) != 0 && status.st_uid == 0 && !own;
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !shared) {
        why = shown + " can be written by other users";
        return EPERM;
    }
    return 0;
}

// Checks the folder open at fd; own for the folder of kept drawings itself.
int check_opened(int fd, bool own, const std::string& path, std::string& why) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return errno;
    }
    if (!S_ISDIR(status.st_mode)) {
        return ENOTDIR;
    }
    return check_part(status, own, printable_name(path), why);
}

// Opens the next part of the folder's path within the checked folder at
// fd, made when missing: a folder, or a link to one that the user or root
// put there (no one else could in a checked folder, but in a shared one).
// The folder, or -1 with the error.
int open_part(int fd, const std::string& name, const std::string& path, std::string& why,
              int& error) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat status {};
        if (::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || (::mkdirat(fd, name.c_str(), 0700) != 0 && errno != EEXIST)) {
                error = errno;
                return -1;
            }
            continue;
        }
        const bool link = S_ISLNK(status.st_mode);
        if (link && status.st_uid != ::geteuid() && status.st_uid != 0) {
            why = printable_name(path) + " is a link another user owns";
            error = EPERM;
            return -1;
        }
        if (!link && !S_ISDIR(status.st_mode)) {
            error = ENOTDIR;
            return -1;
        }
        const int next = open_folder_at(fd, name.c_str(), link);
        if (next < 0) {
            error = errno;
        }
        return next;
    }
    error = ENOENT;
    return -1;
}

int folder_fd(const kept_system::Folder& folder) {
    return static_cast<int>(folder.handle);
}

// Whether fd is the file called name in the folder: an open file may have
// lost its name, or been replaced under it, since it was opened.
bool same_file(const kept_system::Folder& folder, int fd, const std::string& name) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 &&
           ::fstatat(folder_fd(folder), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Whether the name in the folder is a regular file, looked at before it is
// opened so that no FIFO or device is ever opened; 0, ENOENT or EINVAL.
int regular_file(const kept_system::Folder& folder, const std::string& name) {
    struct stat status {};
    if (::fstatat(folder_fd(folder), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    return S_ISREG(status.st_mode) ? 0 : EINVAL;
}

// Opening flags for a file of the folder: never through a link, never
// waiting, never a terminal of this process.
constexpr int file_flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

}  // namespace

std::string kept_drawings_folder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (is_absolute(state)) {
        return joined(without_end_slash(state), "linesketch");
    }
    const std::string home = home_folder();
    return home.empty() ? "" : joined(home, ".local/state/linesketch");
}

std::string no_kept_drawings_folder() {
    return unusable("XDG_STATE_HOME") + ", " + unusable("HOME") +
           " and the user database names no home folder";
}

namespace kept_system {

extern const char path_separator = '/';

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

// Below the home folder (or below / for a folder elsewhere) each part of
// the path is opened within the one above it, once that one has passed the
// check, so that no part can be swapped between its check and its use. The
// home folder itself is the user's, links and all.
int open_folder(const std::string& path, Folder& folder, std::string& why) {
    if (!is_absolute(path.c_str())) {
        why = "it is not an absolute path";
        return EINVAL;
    }
    const std::string home = home_folder();
    const bool in_home = home.size() > 1 && path.starts_with(home + "/");
    std::string reached = in_home ? home : "/";
    int fd = ::open(reached.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errno;
    }
    int error = in_home ? check_opened(fd, false, reached, why) : 0;
    for (std::size_t start = reached.size(); error == 0 && start < path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".") {
            continue;
        }
        reached = joined(reached, name);
        const int next = open_part(fd, name, reached, why, error);
        ::close(fd);
        fd = next;
        if (fd >= 0) {
            error = check_opened(fd, start >= path.size(), reached, why);
        }
    }
    if (error == 0 && ::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        error = errno;
    }
    if (error != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        // The words name the folder itself as "it".
        if (why.starts_with(printable_name(path) + " ")) {
            why = "it" + why.substr(printable_name(path).size());
        }
        return error;
    }
    folder = {path, fd};
    return 0;
}

void close_folder(Folder& folder) {
    if (folder.handle != no_file) {
        ::close(folder_fd(folder));
        folder.handle = no_file;
    }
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

// The lock is also no lock when it is no longer the file called name: a
// starting session names its lock only once it holds it, and one that finds
// its lock taken tries another name.
FileHandle take_lock(const Folder& folder, const std::string& name, bool creating, int& error) {
    if (!creating) {
        if (const int kind = regular_file(folder, name); kind != 0) {
            error = kind;
            return no_file;
        }
    }
    const int fd = ::openat(folder_fd(folder), name.c_str(),
                            O_RDWR | file_flags | (creating ? O_CREAT | O_EXCL : 0), 0600);
    if (fd < 0) {
        error = errno;
        return no_file;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = EINVAL;
        ::close(fd);
        return no_file;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !same_file(folder, fd, name)) {
        error = EWOULDBLOCK;
        ::close(fd);
        return no_file;
    }
    return fd;
}

void release_lock(const Folder& folder, const std::string& name, FileHandle lock) {
    ::unlinkat(folder_fd(folder), name.c_str(), 0);
    ::close(static_cast<int>(lock));
}

void each_name(const Folder& folder, std::string_view prefix,
               const std::function<void(std::string_view)>& take) {
    // A descriptor of its own, whose place in the folder starts at the top.
    const int fd = open_folder_at(folder_fd(folder), ".", false);
    DIR* directory = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (directory == nullptr) {
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name.starts_with(prefix)) {
            take(name);
        }
    }
    ::closedir(directory);
}

FileHandle open_journal(const Folder& folder, const std::string& name, std::size_t limit,
                        std::time_t& written, int& error) {
    if (const int kind = regular_file(folder, name); kind != 0) {
        error = kind;
        return no_file;
    }
    const int fd = ::openat(folder_fd(folder), name.c_str(), O_RDONLY | file_flags);
    if (fd < 0) {
        error = errno;
        return no_file;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = EINVAL;
        ::close(fd);
        return no_file;
    }
    if (static_cast<std::size_t>(status.st_size) > limit) {
        error = EFBIG;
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

void remove_file(const Folder& folder, const std::string& name) {
    ::unlinkat(folder_fd(folder), name.c_str(), 0);
}

// Synced before the rename, so that a crash leaves the old file or the new
// one, whole.
int write_whole(const Folder& folder, const std::string& temporary, const std::string& name,
                std::string_view text) {
    const int dir = folder_fd(folder);
    const int fd = ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | file_flags, 0600);
    if (fd < 0) {
        return errno;
    }
    const FileCalls& calls = system_file_calls();
    int error = write_all(calls, fd, text);
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlinkat(dir, temporary.c_str(), 0);
        return error;
    }
    sync_folder(folder);
    return 0;
}

int make_mark(const Folder& folder, const std::string& name) {
    const int fd =
        ::openat(folder_fd(folder), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | file_flags, 0600);
    if (fd < 0) {
        return errno == EEXIST ? 0 : errno;
    }
    ::close(fd);
    return 0;
}

void sync_folder(const Folder& folder) {
    ::fsync(folder_fd(folder));
}

std::tm local_time(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    return local;
}

// A new hard link never replaces a file; the journal's own name goes once
// the new one is there.
Naming give_name(const Folder& folder, const std::string& journal, const std::string& kept,
                 int& error) {
    const int dir = folder_fd(folder);
    if (::linkat(dir, journal.c_str(), dir, kept.c_str(), 0) == 0) {
        ::unlinkat(dir, journal.c_str(), 0);
        return Naming::done;
    }
    if (errno == EEXIST) {
        return Naming::taken;
    }
    // A file system without hard links: a rename where the name is free.
    if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) {
        struct stat existing {};
        if (::fstatat(dir, kept.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
            return Naming::taken;
        }
        if (::renameat(dir, journal.c_str(), dir, kept.c_str()) == 0) {
            return Naming::done;
        }
    }
    error = errno;
    return Naming::failed;
}

// A rename is one step: of two sessions that move the same name, only one
// finds it. The new name is the session's own, so nothing should be there;
// where the system can say so, the move never replaces a file all the same.
int move_name(const Folder& folder, const std::string& from, const std::string& to) {
    const int dir = folder_fd(folder);
#ifdef RENAME_NOREPLACE
    if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
#endif
    struct stat existing {};
    if (::fstatat(dir, to.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        return EEXIST;
    }
    return ::renameat(dir, from.c_str(), dir, to.c_str()) == 0 ? 0 : errno;
}

}  // namespace kept_system
}  // namespace linesketch
