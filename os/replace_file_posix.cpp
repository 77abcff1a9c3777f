// Saving a file safely on POSIX: the file is written under no name (or a
// hidden one, locked) beside its target, synced, and renamed over it; links
// are followed as the kernel would follow them.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "os/replace_file.h"
#include "os/replace_file_internal.h"

namespace linesketch {

using namespace replace_parts;

namespace {

// As many links as the kernel follows in one path before it says ELOOP.
constexpr int most_links = 40;

// A descriptor, closed when it goes.
class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// Where a walk has been, as a reason shows it: "" is the current folder.
std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Puts the parts of name between its slashes before those in parts, in
// their order; a final slash asks for a folder, as "." in it does.
void add_parts(std::string_view name, std::deque<std::string>& parts) {
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t slash = std::min(name.find('/', start), name.size());
        if (slash > start) {
            found.emplace_back(name.substr(start, slash - start));
        }
        start = slash + 1;
    }
    if (!name.empty() && name.back() == '/') {
        found.emplace_back(".");
    }
    parts.insert(parts.begin(), found.begin(), found.end());
}

// The whole of what a link at fd (opened with O_PATH | O_NOFOLLOW) holds,
// which length_hint bytes were when it was looked at. Returns 0 or the
// error.
int read_link(int fd, std::size_t length_hint, std::string& target) {
    std::vector<char> buffer(length_hint + 1);
    for (;;) {
        const ssize_t length = ::readlinkat(fd, "", buffer.data(), buffer.size());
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
// the end of its links, which need not exist yet, as a name in the folder
// that the walk to it opened.
struct Target {
    Descriptor folder;  // O_PATH
    std::string shown;  // the folder as the walk reached it, for reasons
    std::string name;
    bool exists = false;
    struct stat status {};
    std::string refused_link;              // a link not followed, see may_follow
    std::optional<std::string> failed_at;  // a folder the walk could not take
};

// A folder everyone may write to and only owners delete from, as /tmp is.
bool is_shared_folder(const struct stat& folder) {
    constexpr mode_t shared = S_ISVTX | S_IWOTH;
    return S_ISDIR(folder.st_mode) && (folder.st_mode & shared) == shared;
}

// Anyone may have planted a link in a shared folder, to send a save by
// root or another user over a file of the planter's choosing, or through a
// folder of it. The kernel guards against that (fs.protected_symlinks), but
// not for links read here and walked one by one, so its rule is kept here,
// whether or not the kernel's guard is on: such a link is followed only
// when the user or the folder's owner owns it. Returns 0 or the error,
// EACCES when refused.
int may_follow(int folder, const struct stat& link) {
    if (link.st_uid == ::geteuid()) {
        return 0;
    }
    struct stat status {};
    if (::fstat(folder, &status) != 0) {
        return errno;
    }
    return !is_shared_folder(status) || status.st_uid == link.st_uid ? 0 : EACCES;
}

// Walks path one part at a time from the folder it starts in, each opened
// relative to the one before and none followed as a link by the kernel, so
// that every link on the way, a folder's as much as the file's, is held to
// may_follow and no name is looked up twice. Returns 0 or the error.
int find_target(const std::string& path, Target& target) {
    if (path.empty()) {
        return ENOENT;
    }
    std::deque<std::string> parts;
    add_parts(path, parts);
    auto start_at = [&target](const char* top) {
        target.folder = Descriptor(::open(top, O_PATH | O_DIRECTORY | O_CLOEXEC));
        target.shown = top[0] == '/' ? top : "";
        return target.folder.valid() ? 0 : errno;
    };
    if (const int error = start_at(path.front() == '/' ? "/" : "."); error != 0) {
        return error;
    }
    // Where the folder to the file cannot be had, the reason names all of
    // it ("no/such: No such file or directory").
    auto failed = [&target, &parts](int error) {
        std::string folder = target.shown;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            folder = joined(folder, parts[i]);
        }
        target.failed_at = folder;
        target.folder = Descriptor();
        return error;
    };
    for (int links = 0;;) {
        const std::string part = parts.front();
        const bool last = parts.size() == 1;
        // O_PATH: opening it does nothing to it, so a FIFO or a device
        // cannot block, and a link is opened as itself.
        Descriptor opened(
            ::openat(target.folder.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (!opened.valid() || ::fstat(opened.get(), &status) != 0) {
            const int error = errno;
            if (last && error == ENOENT) {
                target.name = part;
                return 0;
            }
            return failed(error);
        }
        if (S_ISLNK(status.st_mode)) {
            if (++links > most_links) {
                target.folder = Descriptor();
                return ELOOP;
            }
            if (const int error = may_follow(target.folder.get(), status); error != 0) {
                if (error == EACCES) {
                    target.refused_link = joined(target.shown, part);
                }
                target.folder = Descriptor();
                return error;
            }
            std::string next;
            if (const int error =
                    read_link(opened.get(), static_cast<std::size_t>(status.st_size), next);
                error != 0) {
                return failed(error);
            }
            if (next.empty()) {
                return failed(ENOENT);
            }
            parts.pop_front();
            add_parts(next, parts);
            // A link's relative target is read from the link's own folder.
            if (next.front() == '/') {
                if (const int error = start_at("/"); error != 0) {
                    return failed(error);
                }
            }
            continue;
        }
        if (last) {
            target.name = part;
            target.exists = true;
            target.status = status;
            return 0;
        }
        if (!S_ISDIR(status.st_mode)) {
            return failed(ENOTDIR);
        }
        parts.pop_front();
        target.folder = std::move(opened);
        target.shown = joined(target.shown, part);
    }
}

// The hidden names of the temporary files of the file name in folder (see
// replace_parts): a file's name may take all the bytes its folder allows.
std::string temporary_prefix(int folder, const std::string& name) {
    const long allowed = ::fpathconf(folder, _PC_NAME_MAX);
    const std::size_t longest =
        allowed > 0 ? std::min(static_cast<std::size_t>(allowed), std::size_t{NAME_MAX}) : NAME_MAX;
    return replace_parts::temporary_prefix(name, name.size(), longest);
}

bool same_file(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Retries a lock that a signal interrupted. Returns 0 or -1 with errno set.
int lock(int fd, int operation) {
    int result = 0;
    while ((result = ::flock(fd, operation)) != 0 && errno == EINTR) {
    }
    return result;
}

// The folder at an O_PATH descriptor opened to be read or synced, or -1
// where the user may not read it.
int open_to_read(int folder) {
    return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Removes the temporary files of target that a killed save left beside it.
// A save holds a lock on its temporary file from before it is seen until it
// is gone, so one whose lock can be had belongs to a process no longer
// running; a file on which no lock can be taken at all is left alone.
void remove_abandoned(const Target& target) {
    const int readable = open_to_read(target.folder.get());
    DIR* directory = readable < 0 ? nullptr : ::fdopendir(readable);
    if (directory == nullptr) {
        if (readable >= 0) {
            ::close(readable);
        }
        return;
    }
    const int directory_fd = ::dirfd(directory);
    const std::string prefix = temporary_prefix(directory_fd, target.name);
    while (const dirent* entry = ::readdir(directory)) {
        const char* name = entry->d_name;
        struct stat named {};
        if (!is_temporary_name(name, prefix) ||
            (entry->d_type != DT_REG &&
             (entry->d_type != DT_UNKNOWN ||
              ::fstatat(directory_fd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
              !S_ISREG(named.st_mode)))) {
            continue;
        }
        // Opened for writing where it may be, as a file system that builds
        // these locks from byte-range ones (NFS) lets only such a descriptor
        // take one; nothing is written. O_NONBLOCK: a pipe would wait.
        constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int fd = ::openat(directory_fd, name, O_WRONLY | flags);
        if (fd < 0 && errno == EACCES) {
            fd = ::openat(directory_fd, name, O_RDONLY | flags);
        }
        if (fd < 0) {
            continue;
        }
        struct stat opened {};
        // The name is checked again under the lock: it may have been another
        // cleaner's to remove, and a new save's since.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
            lock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(directory_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            same_file(opened, named)) {
            ::unlinkat(directory_fd, name, 0);
        }
        ::close(fd);
    }
    ::closedir(directory);
}

// Opens a new hidden file beside target, locked; returns its descriptor, or
// -1 with errno set. The kernel gives it the bits any new file gets there,
// from the umask or the directory's default ACL.
int create_named(const Target& target, std::string& name) {
    const int folder = target.folder.get();
    const std::string prefix = temporary_prefix(folder, target.name);
    for (int attempt = 0; attempt < most_attempts; ++attempt) {
        name = prefix + unique_suffix();
        const int fd = ::openat(folder, name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return -1;
        }
        // A file system without locks leaves nothing for a cleaner to take
        // either. Otherwise the file must still be under its name once it is
        // locked: a cleaner may have taken it for abandoned just before.
        struct stat opened {};
        struct stat named {};
        if (lock(fd, LOCK_EX) != 0 ||
            (::fstat(fd, &opened) == 0 &&
             ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
             same_file(opened, named))) {
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// The temporary file beside target, removed on every path that does not
// put it in place.
class TemporaryFile {
  public:
    TemporaryFile(const FileCalls& calls, const Target& target)
        : calls_(calls), folder_(target.folder.get()), target_(target) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        // Still locked, so that no cleaner takes the name while it goes.
        if (!name_.empty()) {
            ::unlinkat(folder_, name_.c_str(), 0);
        }
        for (const int fd : {fd_, held_}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    // Makes the file, with no name where the file system allows. Returns 0
    // or the error.
    int create() {
        fd_ = calls_.open_unnamed(folder_);
        if (fd_ >= 0) {
            // Locked before it has a name that a cleaner could see. Where
            // there are no locks, no cleaner can take one either.
            static_cast<void>(lock(fd_, LOCK_EX));
        } else {
            fd_ = create_named(target_, name_);
            if (fd_ < 0) {
                name_.clear();
                return errno;
            }
        }
        // The lock and the name last past the close of the written
        // descriptor, whose failure must be told.
        held_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        return held_ < 0 ? errno : 0;
    }

    int fd() const { return fd_; }

    // The descriptor written through is closed here, so that a failing close
    // can be told.
    int close() {
        const int result = calls_.close(fd_);
        fd_ = -1;
        return result;
    }

    // Gives the complete file the target's name. Returns 0 or the error.
    int put_in_place() {
        const char* target = target_.name.c_str();
        if (name_.empty()) {
            // linkat's AT_EMPTY_PATH would need a capability; the link in
            // /proc names the same file for anyone.
            const std::string self = "/proc/self/fd/" + std::to_string(held_);
            auto link_as = [this, &self](const char* name) {
                return ::linkat(AT_FDCWD, self.c_str(), folder_, name, AT_SYMLINK_FOLLOW);
            };
            // A new file is made in one step; a link cannot replace a file.
            if (!target_.exists && link_as(target) == 0) {
                return 0;
            }
            if (!target_.exists && errno != EEXIST) {
                return errno;
            }
            const std::string prefix = temporary_prefix(folder_, target_.name);
            for (int attempt = 0; name_.empty(); ++attempt) {
                const std::string name = prefix + unique_suffix();
                if (link_as(name.c_str()) == 0) {
                    name_ = name;
                } else if (errno != EEXIST || attempt + 1 == most_attempts) {
                    return errno;
                }
            }
        }
        if (calls_.rename(folder_, name_.c_str(), target) != 0) {
            return errno;
        }
        name_.clear();
        return 0;
    }

  private:
    const FileCalls& calls_;
    int folder_;  // O_PATH, the target's
    const Target& target_;
    int fd_ = -1;  // written through
    // The same open file: it holds the lock to the end, and names the file.
    int held_ = -1;
    std::string name_;  // while the file has a name of its own
};

// Why a link was not followed: after the link, when it is not path itself.
std::string refusal(const std::string& path, const std::string& link) {
    return (link == path ? "" : link + ": ") + "a link in a shared folder that another user owns";
}

// The folder as a reason names it.
std::string shown_folder(const std::string& shown) {
    return shown.empty() ? "." : shown;
}

}  // namespace

namespace replace_parts {

// O_EXCL settles a clash.
std::array<unsigned char, suffix_length> random_letters() {
    std::array<unsigned char, suffix_length> noise{};
    if (::getentropy(noise.data(), noise.size()) != 0) {
        // Without the kernel's randomness, the process and a count still
        // make each try differ.
        static std::atomic<std::uint64_t> count{0};
        std::uint64_t value = (static_cast<std::uint64_t>(::getpid()) << 20U) + count++;
        for (unsigned char& number : noise) {
            number = static_cast<unsigned char>(value % suffix_letters.size());
            value /= suffix_letters.size();
        }
    }
    return noise;
}

int create_new(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

void remove_new(const std::string& path) {
    ::unlink(path.c_str());
}

}  // namespace replace_parts

const FileCalls& system_file_calls() {
    static const FileCalls calls{
        [](int folder) {
            const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
            // It is named through /proc, and could not be without it.
            if (fd >= 0 && ::access(("/proc/self/fd/" + std::to_string(fd)).c_str(), F_OK) != 0) {
                ::close(fd);
                errno = EOPNOTSUPP;
                return -1;
            }
            return fd;
        },
        [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); },
        [](int fd) { return ::fsync(fd); },
        [](int fd) { return ::close(fd); },
        [](int folder, const char* from, const char* to) {
            return ::renameat(folder, from, folder, to);
        },
        [](int fd) { return ::fsync(fd); },
    };
    return calls;
}

FileResult replace_file(const std::string& path, std::string_view bytes, const FileCalls& calls) {
    Target target;
    if (const int error = find_target(path, target); error != 0) {
        if (!target.refused_link.empty()) {
            return {false, path + ": " + refusal(path, target.refused_link)};
        }
        // A missing folder is one the new file cannot be made in.
        return failure(path, error == ENOENT ? "cannot create" : "cannot open", error);
    }
    const int folder = target.folder.get();
    const char* name = target.name.c_str();
    if (target.exists) {
        if (S_ISDIR(target.status.st_mode)) {
            return failure(path, "cannot replace", EISDIR);
        }
        if (!S_ISREG(target.status.st_mode)) {
            return {false, path + ": cannot replace: not a regular file"};
        }
        if (::faccessat(folder, name, W_OK, AT_EACCESS) != 0) {
            return failure(path, "cannot replace", errno);
        }
    }

    // Before the new file, so that the space they hold is free for it.
    remove_abandoned(target);
    TemporaryFile temporary(calls, target);
    if (const int error = temporary.create(); error != 0) {
        return failure(path, "cannot create", error);
    }
    const int fd = temporary.fd();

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
    if (const int error = temporary.put_in_place(); error != 0) {
        return failure(path, "cannot replace", error);
    }

    // The rename itself lasts only once the directory is on the disk too. A
    // directory the user may write but not read cannot be opened to sync,
    // which leaves as much to chance as before there was a sync at all.
    const Descriptor readable(open_to_read(folder));
    if (!readable.valid()) {
        return {};
    }
    const int synced = calls.sync_directory(readable.get());
    // EINVAL: a file system that cannot sync a directory, so there is
    // nothing more to wait for.
    if (synced != 0 && errno != EINVAL) {
        return failure(path, "cannot write", errno);
    }
    return {};
}

std::optional<std::string> replace_problem(const std::string& path) {
    auto problem = [&path](const std::string& place, int error) {
        return problem_at(path, place, error);
    };
    Target target;
    if (const int error = find_target(path, target); error != 0) {
        if (!target.refused_link.empty()) {
            return refusal(path, target.refused_link);
        }
        // A folder on the way that is missing or no folder is where the
        // fault lies.
        return problem(target.failed_at ? shown_folder(*target.failed_at) : path, error);
    }
    // The file is written beside its target and renamed over it.
    const std::string directory = shown_folder(target.shown);
    if (::faccessat(target.folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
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
    if (::faccessat(target.folder.get(), target.name.c_str(), W_OK, AT_EACCESS) != 0) {
        return problem(path, errno);
    }
    return std::nullopt;
}

}  // namespace linesketch
