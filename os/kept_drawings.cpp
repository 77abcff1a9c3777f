#include "os/kept_drawings.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <utility>

#include "os/replace_file.h"
#include "platform/printable_name.h"

namespace linesketch {
namespace {

constexpr const char* session_prefix = "session-";
constexpr const char* lock_suffix = ".lock";
constexpr const char* journal_suffix = ".BAS";

// A journal holds at most a hundred lines of forty bytes; anything far
// larger in its place is not one of ours and is left alone.
constexpr std::size_t journal_limit = std::size_t{1} << 20;

// Names tried for a new lock or a kept drawing before giving up.
constexpr int most_attempts = 100;

std::string error_text(int error) {
    return std::strerror(error);
}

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

// Makes folder and each missing folder above it, private to the user as
// state folders are meant to be. 0 or the error.
int make_folders(const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return errno;
        }
        if (slash == std::string::npos) {
            return 0;
        }
    }
}

// The folder must be the user's own directory: another user's could read
// the drawings or plant links where the journal goes. 0 or the error.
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

std::string random_id() {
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
    std::string id;
    for (const unsigned char byte : bytes) {
        std::array<char, 3> hex{};
        std::snprintf(hex.data(), hex.size(), "%02x", byte);
        id += hex.data();
    }
    return id;
}

bool same_file(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Opens the lock at path and takes it without waiting. The descriptor, or -1
// when another process holds it, it cannot be opened or it is no longer the
// file at path (a starting session names its lock only once it holds it, and
// one that finds its lock taken tries another name).
int take_lock(const std::string& path, int flags, int& error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | flags, 0600);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !same_file(fd, path)) {
        error = EWOULDBLOCK;
        ::close(fd);
        return -1;
    }
    return fd;
}

void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::string time_stamp(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y%m%d-%H%M%S", &local);
    return text.data();
}

// Gives the journal a kept drawing's name of its own, never replacing one
// there: unsaved-YYYYMMDD-HHMMSS.BAS, or with -2, -3 … when that is taken.
// The kept path, or the error.
std::optional<std::string> keep_journal(const std::string& folder, const std::string& journal,
                                        std::time_t when, int& error) {
    const std::string base = folder + "/unsaved-" + time_stamp(when);
    for (int attempt = 1; attempt <= most_attempts; ++attempt) {
        const std::string kept =
            base + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + journal_suffix;
        if (::link(journal.c_str(), kept.c_str()) == 0) {
            ::unlink(journal.c_str());
            sync_folder(folder);
            return kept;
        }
        if (errno == EEXIST) {
            continue;
        }
        // A file system without hard links: a rename where the name is free.
        if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) {
            struct stat existing {};
            if (::lstat(kept.c_str(), &existing) == 0) {
                continue;
            }
            if (::rename(journal.c_str(), kept.c_str()) == 0) {
                sync_folder(folder);
                return kept;
            }
        }
        error = errno;
        return std::nullopt;
    }
    error = EEXIST;
    return std::nullopt;
}

// The segments in a journal: one per line.
std::optional<int> journal_segments(const std::string& path, std::time_t& written) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    int lines = 0;
    bool ours = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                static_cast<std::size_t>(status.st_size) <= journal_limit;
    written = status.st_mtime;
    std::array<char, 4096> buffer{};
    while (ours) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ours = got == 0;
            break;
        }
        lines += static_cast<int>(std::count(buffer.data(), buffer.data() + got, '\n'));
    }
    ::close(fd);
    return ours ? std::optional<int>(lines) : std::nullopt;
}

// The ids of the sessions whose lock or journal is in the folder.
std::set<std::string> session_ids(const std::string& folder) {
    std::set<std::string> ids;
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) {
        return ids;
    }
    const std::string prefix = session_prefix;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(prefix)) {
            continue;
        }
        for (const std::string_view suffix : {lock_suffix, journal_suffix}) {
            if (name.ends_with(suffix) && name.size() > prefix.size() + suffix.size()) {
                ids.emplace(
                    name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
            }
        }
    }
    ::closedir(directory);
    return ids;
}

// Keeps the journals of sessions that no longer hold their lock.
void keep_ended_sessions(const std::string& folder, std::vector<std::string>& found) {
    for (const std::string& id : session_ids(folder)) {
        const std::string session = folder + "/" + session_prefix + id;
        const std::string lock = session + lock_suffix;
        const std::string journal = session + journal_suffix;
        int error = 0;
        const int fd = take_lock(lock, 0, error);
        // A running session holds its lock from before its journal exists
        // until after it is gone, so only a missing lock or a free one means
        // that the session has ended.
        if (fd < 0 && error != ENOENT) {
            continue;
        }
        std::time_t written = 0;
        if (const auto segments = journal_segments(journal, written)) {
            if (*segments > 0) {
                if (const auto kept = keep_journal(folder, journal, written, error)) {
                    found.push_back(kept_line(*segments, *kept));
                }
            } else {
                ::unlink(journal.c_str());
            }
        }
        if (fd >= 0) {
            ::unlink(lock.c_str());
            ::close(fd);
        }
    }
}

// "linesketch: 3 segments were not saved", the start of every line that
// tells of unsaved segments.
std::string unsaved_words(int segment_count) {
    const std::string segments =
        segment_count == 1 ? "1 segment was" : std::to_string(segment_count) + " segments were";
    return "linesketch: " + segments + " not saved";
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

std::string kept_folder_problem(const std::string& folder, const std::string& reason) {
    return "linesketch: unsaved drawings cannot be kept in " + printable_name(folder) + ": " +
           printable_name(reason) + "; only a save keeps this drawing";
}

std::string kept_line(int segment_count, const std::string& path) {
    const std::string home = home_folder();
    std::string shown = path;
    if (home.size() > 1 && path.starts_with(home + "/")) {
        shown = "~" + path.substr(home.size());
    }
    return unsaved_words(segment_count) + "; kept in " + printable_name(shown);
}

std::unique_ptr<KeptDrawings> KeptDrawings::open(const std::string& folder,
                                                 std::vector<std::string>& found,
                                                 std::string& error) {
    std::string why;
    int problem = folder.empty() ? ENOENT : make_folders(folder);
    if (problem == 0) {
        problem = check_folder(folder, why);
    }
    if (problem != 0) {
        error = why.empty() ? error_text(problem) : why;
        return nullptr;
    }
    keep_ended_sessions(folder, found);
    for (int attempt = 0; attempt < most_attempts; ++attempt) {
        const std::string session = folder + "/" + session_prefix + random_id();
        const std::string lock = session + lock_suffix;
        const int fd = take_lock(lock, O_CREAT | O_EXCL, problem);
        if (fd >= 0) {
            return std::unique_ptr<KeptDrawings>(
                new KeptDrawings(folder, lock, session + journal_suffix, fd));
        }
        if (problem != EEXIST && problem != EWOULDBLOCK) {
            break;
        }
    }
    error = error_text(problem);
    return nullptr;
}

KeptDrawings::KeptDrawings(std::string folder, std::string lock, std::string journal, int lock_fd)
    : folder_(std::move(folder)),
      lock_(std::move(lock)),
      journal_(std::move(journal)),
      lock_fd_(lock_fd) {}

KeptDrawings::~KeptDrawings() {
    if (picture_.empty()) {
        ::unlink(journal_.c_str());
    }
    // With the lock gone, a journal left behind is the next start's to keep.
    ::unlink(lock_.c_str());
    ::close(lock_fd_);
}

void KeptDrawings::table_changed(std::string_view picture, int segment_count) {
    if (segment_count == 0) {
        table_saved();
        return;
    }
    picture_ = picture;
    segment_count_ = segment_count;
    const FileResult written = replace_file(journal_, picture_);
    journal_current_ = written.ok;
    journal_error_ = written.reason;
}

void KeptDrawings::table_saved() {
    // A file holds the table now: a crash from here on loses nothing.
    picture_.clear();
    segment_count_ = 0;
    journal_current_ = true;
    ::unlink(journal_.c_str());
}

std::optional<std::string> KeptDrawings::end_session() {
    if (picture_.empty()) {
        ::unlink(journal_.c_str());
        return std::nullopt;
    }
    auto lost = [this](const std::string& why) {
        return unsaved_words(segment_count_) + " and could not be kept: " + printable_name(why);
    };
    if (!journal_current_) {
        const FileResult written = replace_file(journal_, picture_);
        if (!written.ok) {
            return lost(written.reason);
        }
    }
    int error = 0;
    const auto kept = keep_journal(folder_, journal_, std::time(nullptr), error);
    if (!kept) {
        return lost(journal_ + ": " + error_text(error));
    }
    picture_.clear();
    return kept_line(segment_count_, *kept);
}

}  // namespace linesketch
