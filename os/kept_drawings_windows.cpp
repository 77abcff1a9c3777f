// Kept unsaved drawings on Windows: in %LOCALAPPDATA%\linesketch. A
// session's lock is a file it holds open, shared with no one and deleted
// when the last handle goes, so a session that dies (killed, crashed, the
// power gone) leaves its journal without a lock.

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <random>

#include "os/kept_drawings.h"
#include "os/kept_drawings_internal.h"
#include "os/windows_text.h"
#include "platform/printable_name.h"

namespace linesketch {
namespace {

int last_error() {
    return errno_of(::GetLastError());
}

// "C:\..." or "\\server\...": a place that does not hang on the current
// folder.
bool is_absolute(const std::string& path) {
    return (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
           path.starts_with("\\\\");
}

HANDLE handle_of(kept_system::FileHandle file) {
    return reinterpret_cast<HANDLE>(file);
}

kept_system::FileHandle file_of(HANDLE handle) {
    return reinterpret_cast<kept_system::FileHandle>(handle);
}

std::time_t unix_time(const FILETIME& time) {
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32U) | time.dwLowDateTime;
    // 100 ns steps since 1601.
    return static_cast<std::time_t>(ticks / 10000000ULL - 11644473600ULL);
}

}  // namespace

std::string kept_drawings_folder() {
    const char* local = std::getenv("LOCALAPPDATA");
    if (local != nullptr && is_absolute(local)) {
        return std::string(local) + "\\linesketch";
    }
    return "";
}

namespace kept_system {

// The search for folders to make starts past "C:\".
extern const PathRules path_rules{'\\', "\\/", 3};

// Each folder's name escaped as any name from outside is, the backslashes
// between them left as Windows writes them (no name holds one), so that the
// path can be copied as it is shown.
std::string shown_path(const std::string& path) {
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

std::string shown_kept_path(const std::string& path) {
    return shown_path(path);
}

int make_folder(const std::string& path) {
    return !::CreateDirectoryW(wide_text(path).c_str(), nullptr) &&
                   ::GetLastError() != ERROR_ALREADY_EXISTS
               ? last_error()
               : 0;
}

int check_folder(const std::string& folder, std::string&) {
    const DWORD attributes = ::GetFileAttributesW(wide_text(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return last_error();
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ENOTDIR;
}

std::array<unsigned char, 4> random_bytes() {
    static std::mt19937 noise{std::random_device{}() ^
                              static_cast<unsigned>(::GetCurrentProcessId()) ^
                              static_cast<unsigned>(std::time(nullptr))};
    const std::uint32_t drawn = noise();
    return {static_cast<unsigned char>(drawn), static_cast<unsigned char>(drawn >> 8U),
            static_cast<unsigned char>(drawn >> 16U), static_cast<unsigned char>(drawn >> 24U)};
}

// Opened shared with no one, so that while this handle lives no other
// session opens it.
FileHandle take_lock(const std::string& path, bool creating, int& error) {
    HANDLE lock = ::CreateFileW(wide_text(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                nullptr, creating ? CREATE_NEW : OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (lock == INVALID_HANDLE_VALUE) {
        const DWORD why = ::GetLastError();
        error = why == ERROR_SHARING_VIOLATION ? EWOULDBLOCK : errno_of(why);
        return no_file;
    }
    return file_of(lock);
}

// Closing the lock deletes it.
void release_lock(const std::string&, FileHandle lock) {
    ::CloseHandle(handle_of(lock));
}

std::vector<std::string> names_in(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW(wide_text(folder + "\\" + prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        names.push_back(utf8_text(found.cFileName));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

FileHandle open_journal(const std::string& path, std::size_t limit, std::time_t& written) {
    HANDLE file = ::CreateFileW(wide_text(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return no_file;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        info.nFileSizeHigh != 0 || info.nFileSizeLow > limit) {
        ::CloseHandle(file);
        return no_file;
    }
    written = unix_time(info.ftLastWriteTime);
    return file_of(file);
}

long read_some(FileHandle file, char* buffer, std::size_t size) {
    DWORD got = 0;
    if (!::ReadFile(handle_of(file), buffer, static_cast<DWORD>(size), &got, nullptr)) {
        return -1;
    }
    return static_cast<long>(got);
}

void close_file(FileHandle file) {
    ::CloseHandle(handle_of(file));
}

void remove_file(const std::string& path) {
    ::DeleteFileW(wide_text(path).c_str());
}

std::tm local_time(std::time_t when) {
    std::tm local{};
    ::localtime_s(&local, &when);
    return local;
}

// Without MOVEFILE_REPLACE_EXISTING a move never replaces a file.
Naming give_name(const std::string&, const std::string& journal, const std::string& kept,
                 int& error) {
    if (::MoveFileExW(wide_text(journal).c_str(), wide_text(kept).c_str(),
                      MOVEFILE_WRITE_THROUGH)) {
        return Naming::done;
    }
    const DWORD why = ::GetLastError();
    if (why == ERROR_ALREADY_EXISTS || why == ERROR_FILE_EXISTS) {
        return Naming::taken;
    }
    error = errno_of(why);
    return Naming::failed;
}

}  // namespace kept_system
}  // namespace linesketch
