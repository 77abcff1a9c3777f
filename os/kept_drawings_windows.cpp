// Kept unsaved drawings on Windows: in %LOCALAPPDATA%\linesketch. A
// session's lock is a file it holds open, shared with no one and deleted
// when the last handle goes, so a session that dies (killed, crashed, the
// power gone) leaves its journal without a lock.

#include <windows.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <set>
#include <utility>

#include "os/kept_drawings.h"
#include "os/replace_file.h"
#include "os/windows_text.h"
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

int last_error() {
    return errno_of(::GetLastError());
}

// "C:\..." or "\\server\...": a place that does not hang on the current
// folder.
bool is_absolute(const std::string& path) {
    return (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
           path.starts_with("\\\\");
}

// Makes folder and each missing folder above it. 0 or the error.
int make_folders(const std::string& folder) {
    for (std::size_t at = folder.find_first_of("\\/", 3);;
         at = folder.find_first_of("\\/", at + 1)) {
        const std::string part = folder.substr(0, at);
        if (!part.empty() && !::CreateDirectoryW(wide_text(part).c_str(), nullptr) &&
            ::GetLastError() != ERROR_ALREADY_EXISTS) {
            return last_error();
        }
        if (at == std::string::npos) {
            return 0;
        }
    }
}

int check_folder(const std::string& folder) {
    const DWORD attributes = ::GetFileAttributesW(wide_text(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return last_error();
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ENOTDIR;
}

std::string random_id() {
    static std::mt19937 noise{std::random_device{}() ^
                              static_cast<unsigned>(::GetCurrentProcessId()) ^
                              static_cast<unsigned>(std::time(nullptr))};
    static constexpr std::string_view digits = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 8; ++i) {
        id += digits[noise() % digits.size()];
    }
    return id;
}

// Opens the lock at path, shared with no one, so that while this handle
// lives no other session opens it; creating says whether it must be new.
// The handle, or INVALID_HANDLE_VALUE with the error.
HANDLE take_lock(const std::string& path, bool creating, int& error) {
    HANDLE lock = ::CreateFileW(wide_text(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                nullptr, creating ? CREATE_NEW : OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (lock == INVALID_HANDLE_VALUE) {
        const DWORD why = ::GetLastError();
        error = why == ERROR_SHARING_VIOLATION ? EWOULDBLOCK : errno_of(why);
    }
    return lock;
}

std::string time_stamp(std::time_t when) {
    std::tm local{};
    ::localtime_s(&local, &when);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y%m%d-%H%M%S", &local);
    return text.data();
}

// Gives the journal a kept drawing's name of its own, never replacing one
// there: unsaved-YYYYMMDD-HHMMSS.BAS, or with -2, -3 … when that is taken.
std::optional<std::string> keep_journal(const std::string& folder, const std::string& journal,
                                        std::time_t when, int& error) {
    const std::string base = folder + "\\unsaved-" + time_stamp(when);
    for (int attempt = 1; attempt <= most_attempts; ++attempt) {
        const std::string kept =
            base + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + journal_suffix;
        // Without MOVEFILE_REPLACE_EXISTING a move never replaces a file.
        if (::MoveFileExW(wide_text(journal).c_str(), wide_text(kept).c_str(),
                          MOVEFILE_WRITE_THROUGH)) {
            return kept;
        }
        const DWORD why = ::GetLastError();
        if (why == ERROR_ALREADY_EXISTS || why == ERROR_FILE_EXISTS) {
            continue;
        }
        error = errno_of(why);
        return std::nullopt;
    }
    error = EEXIST;
    return std::nullopt;
}

std::time_t unix_time(const FILETIME& time) {
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32U) | time.dwLowDateTime;
    // 100 ns steps since 1601.
    return static_cast<std::time_t>(ticks / 10000000ULL - 11644473600ULL);
}

// The segments in a journal: one per line.
std::optional<int> journal_segments(const std::string& path, std::time_t& written) {
    HANDLE file = ::CreateFileW(wide_text(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    bool ours =
        ::GetFileInformationByHandle(file, &info) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        info.nFileSizeHigh == 0 && info.nFileSizeLow <= journal_limit;
    written = unix_time(info.ftLastWriteTime);
    int lines = 0;
    std::array<char, 4096> buffer{};
    while (ours) {
        DWORD got = 0;
        if (!::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            ours = false;
            break;
        }
        if (got == 0) {
            break;
        }
        lines += static_cast<int>(std::count(buffer.data(), buffer.data() + got, '\n'));
    }
    ::CloseHandle(file);
    return ours ? std::optional<int>(lines) : std::nullopt;
}

std::set<std::string> session_ids(const std::string& folder) {
    std::set<std::string> ids;
    WIN32_FIND_DATAW found{};
    HANDLE search =
        ::FindFirstFileW(wide_text(folder + "\\" + session_prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return ids;
    }
    const std::string prefix = session_prefix;
    do {
        const std::string name = utf8_text(found.cFileName);
        for (const std::string_view suffix : {lock_suffix, journal_suffix}) {
            if (name.starts_with(prefix) && name.ends_with(suffix) &&
                name.size() > prefix.size() + suffix.size()) {
                ids.emplace(
                    name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
            }
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return ids;
}

void remove(const std::string& path) {
    ::DeleteFileW(wide_text(path).c_str());
}

// Keeps the journals of sessions that no longer hold their lock.
void keep_ended_sessions(const std::string& folder, std::vector<std::string>& found) {
    for (const std::string& id : session_ids(folder)) {
        const std::string session = folder + "\\" + session_prefix + id;
        const std::string lock = session + lock_suffix;
        const std::string journal = session + journal_suffix;
        int error = 0;
        HANDLE held = take_lock(lock, false, error);
        if (held == INVALID_HANDLE_VALUE && error != ENOENT) {
            continue;
        }
        std::time_t written = 0;
        if (const auto segments = journal_segments(journal, written)) {
            if (*segments > 0) {
                if (const auto kept = keep_journal(folder, journal, written, error)) {
                    found.push_back(kept_line(*segments, *kept));
                }
            } else {
                remove(journal);
            }
        }
        if (held != INVALID_HANDLE_VALUE) {
            ::CloseHandle(held);  // and with it the lock's file
        }
    }
}

std::string unsaved_words(int segment_count) {
    const std::string segments =
        segment_count == 1 ? "1 segment was" : std::to_string(segment_count) + " segments were";
    return "linesketch: " + segments + " not saved";
}

}  // namespace

std::string kept_drawings_folder() {
    const char* local = std::getenv("LOCALAPPDATA");
    if (local != nullptr && is_absolute(local)) {
        return std::string(local) + "\\linesketch";
    }
    return "";
}

namespace {

// A path as messages show it: each folder's name escaped as any name from
// outside is, the backslashes between them left as Windows writes them (no
// name holds one), so that the path can be copied as it is shown.
std::string printable_path(const std::string& path) {
    std::string shown;
    std::size_t start = 0;
    for (std::size_t end = path.find('\\');; end = path.find('\\', start)) {
        shown += printable_name(std::string_view(path).substr(start, end - start));
        if (end == std::string::npos) {
            return shown;
        }
        shown += '\\';
        start = end + 1;
    }
}

}  // namespace

std::string kept_folder_problem(const std::string& folder, const std::string& reason) {
    return "linesketch: unsaved drawings cannot be kept in " + printable_path(folder) + ": " +
           printable_name(reason) + "; only a save keeps this drawing";
}

std::string kept_line(int segment_count, const std::string& path) {
    return unsaved_words(segment_count) + "; kept in " + printable_path(path);
}

std::unique_ptr<KeptDrawings> KeptDrawings::open(const std::string& folder,
                                                 std::vector<std::string>& found,
                                                 std::string& error) {
    int problem = folder.empty() ? ENOENT : make_folders(folder);
    if (problem == 0) {
        problem = check_folder(folder);
    }
    if (problem != 0) {
        error = error_text(problem);
        return nullptr;
    }
    keep_ended_sessions(folder, found);
    for (int attempt = 0; attempt < most_attempts; ++attempt) {
        const std::string session = folder + "\\" + session_prefix + random_id();
        const std::string lock = session + lock_suffix;
        HANDLE held = take_lock(lock, true, problem);
        if (held != INVALID_HANDLE_VALUE) {
            // The descriptor slot holds the handle's number: a handle fits an
            // int on every Windows there is.
            return std::unique_ptr<KeptDrawings>(
                new KeptDrawings(folder, lock, session + journal_suffix,
                                 static_cast<int>(reinterpret_cast<std::intptr_t>(held))));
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
        remove(journal_);
    }
    // Closing the lock deletes it: a journal left behind is the next
    // start's to keep.
    ::CloseHandle(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(lock_fd_)));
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
    picture_.clear();
    segment_count_ = 0;
    journal_current_ = true;
    remove(journal_);
}

std::optional<std::string> KeptDrawings::end_session() {
    if (picture_.empty()) {
        remove(journal_);
        return std::nullopt;
    }
    auto lost = [this](const std::string& why) {
        return unsaved_words(segment_count_) + " and could not be kept: " + printable_path(why);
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
