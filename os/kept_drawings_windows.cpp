// Kept unsaved drawings on Windows: in %LOCALAPPDATA%\linesketch. The
// folder is held open while the session runs, shared with no one who would
// rename or delete it, so that its path names the same folder throughout;
// it and each file in it are opened as what they are, never through a
// junction or link. A session's lock is a file it holds open, shared with
// no one and deleted when the last handle goes, so a session that dies
// (killed, crashed, the power gone) leaves its journal without a lock.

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
bool is_absolute(const std::wstring& path) {
    return (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
           path.starts_with(L"\\\\");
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

// Read as UTF-16, so that a user named José gets the folder of that name.
const wchar_t* local_app_data() {
    return ::_wgetenv(L"LOCALAPPDATA");
}

std::wstring wide_in(const kept_system::Folder& folder, const std::string& name) {
    return wide_text(folder.path + "\\" + name);
}

// Opens a file of the folder as itself, never what a reparse point leads to.
HANDLE open_as_itself(const kept_system::Folder& folder, const std::string& name, DWORD access,
                      DWORD share, DWORD disposition, DWORD flags) {
    return ::CreateFileW(wide_in(folder, name).c_str(), access, share, nullptr, disposition,
                         flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Whether the open file is a plain file on a disk: no folder, no reparse
// point, no pipe or device.
bool plain_file(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
    return ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// Makes the one folder at path. 0, also when it is there already, or the
// error.
int make_folder(const std::wstring& path) {
    return !::CreateDirectoryW(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS
               ? last_error()
               : 0;
}

}  // namespace

std::string kept_drawings_folder() {
    const wchar_t* local = local_app_data();
    if (local != nullptr && is_absolute(local)) {
        std::wstring folder = local;
        while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) {
            folder.pop_back();
        }
        return utf8_text(folder) + "\\linesketch";
    }
    return "";
}

std::string no_kept_drawings_folder() {
    const wchar_t* local = local_app_data();
    if (local == nullptr || *local == L'\0') {
        return "LOCALAPPDATA is not set";
    }
    return "LOCALAPPDATA is not an absolute path (" + printable_name(utf8_text(local)) + ")";
}

namespace kept_system {

extern const char path_separator = '\\';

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

// The folders above are made as named; the folder itself must be a folder,
// no junction or link, and is then held so that it stays where it is.
int open_folder(const std::string& path, Folder& folder, std::string& why) {
    const std::wstring wide = wide_text(path);
    // The search for folders to make starts past "C:\".
    for (std::size_t at = wide.find_first_of(L"\\/", 3);; at = wide.find_first_of(L"\\/", at + 1)) {
        if (const int error = make_folder(wide.substr(0, at)); error != 0) {
            return error;
        }
        if (at == std::wstring::npos) {
            break;
        }
    }
    HANDLE held = ::CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    BY_HANDLE_FILE_INFORMATION info{};
    int error = 0;
    if (!::GetFileInformationByHandle(held, &info)) {
        error = last_error();
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        why = "it is a junction or a link";
        error = EPERM;
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = ENOTDIR;
    }
    if (error != 0) {
        ::CloseHandle(held);
        return error;
    }
    folder = {path, file_of(held)};
    return 0;
}

void close_folder(Folder& folder) {
    if (folder.handle != no_file) {
        ::CloseHandle(handle_of(folder.handle));
        folder.handle = no_file;
    }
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
FileHandle take_lock(const Folder& folder, const std::string& name, bool creating, int& error) {
    HANDLE lock = open_as_itself(folder, name, GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                 creating ? CREATE_NEW : OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE);
    if (lock == INVALID_HANDLE_VALUE) {
        const DWORD why = ::GetLastError();
        error = why == ERROR_SHARING_VIOLATION ? EWOULDBLOCK : errno_of(why);
        return no_file;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!plain_file(lock, info)) {
        ::CloseHandle(lock);
        error = EINVAL;
        return no_file;
    }
    return file_of(lock);
}

// Closing the lock deletes it.
void release_lock(const Folder&, const std::string&, FileHandle lock) {
    ::CloseHandle(handle_of(lock));
}

void each_name(const Folder& folder, std::string_view prefix,
               const std::function<void(std::string_view)>& take) {
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW(wide_in(folder, std::string(prefix) + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::string name = utf8_text(found.cFileName);
        // The pattern may also match a name's short form.
        if (name.starts_with(prefix)) {
            take(name);
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

FileHandle open_journal(const Folder& folder, const std::string& name, std::size_t limit,
                        std::time_t& written, int& error) {
    HANDLE file = open_as_itself(folder, name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
    if (file == INVALID_HANDLE_VALUE) {
        error = last_error();
        return no_file;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!plain_file(file, info)) {
        ::CloseHandle(file);
        error = EINVAL;
        return no_file;
    }
    if (info.nFileSizeHigh != 0 || info.nFileSizeLow > limit) {
        ::CloseHandle(file);
        error = EFBIG;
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

void remove_file(const Folder& folder, const std::string& name) {
    ::DeleteFileW(wide_in(folder, name).c_str());
}

// Flushed before the move, so that a crash leaves the old file or the new
// one, whole.
int write_whole(const Folder& folder, const std::string& temporary, const std::string& name,
                std::string_view text) {
    HANDLE file =
        open_as_itself(folder, temporary, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) {
        return last_error();
    }
    int error = 0;
    while (error == 0 && !text.empty()) {
        DWORD wrote = 0;
        if (!::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) ||
            wrote == 0) {
            error = wrote == 0 && ::GetLastError() == ERROR_SUCCESS ? EIO : last_error();
        }
        text.remove_prefix(wrote);
    }
    if (error == 0 && !::FlushFileBuffers(file)) {
        error = last_error();
    }
    ::CloseHandle(file);
    if (error == 0 &&
        !::MoveFileExW(wide_in(folder, temporary).c_str(), wide_in(folder, name).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = last_error();
    }
    if (error != 0) {
        ::DeleteFileW(wide_in(folder, temporary).c_str());
    }
    return error;
}

int make_mark(const Folder& folder, const std::string& name) {
    HANDLE file = open_as_itself(folder, name, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD why = ::GetLastError();
        return why == ERROR_FILE_EXISTS || why == ERROR_ALREADY_EXISTS ? 0 : errno_of(why);
    }
    ::CloseHandle(file);
    return 0;
}

// Each move was written through already.
void sync_folder(const Folder&) {}

std::tm local_time(std::time_t when) {
    std::tm local{};
    ::localtime_s(&local, &when);
    return local;
}

// Without MOVEFILE_REPLACE_EXISTING a move never replaces a file.
Naming give_name(const Folder& folder, const std::string& journal, const std::string& kept,
                 int& error) {
    if (::MoveFileExW(wide_in(folder, journal).c_str(), wide_in(folder, kept).c_str(),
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

// Without MOVEFILE_REPLACE_EXISTING a move never replaces a file, and of
// two sessions that move the same file only one finds it.
int move_name(const Folder& folder, const std::string& from, const std::string& to) {
    if (::MoveFileExW(wide_in(folder, from).c_str(), wide_in(folder, to).c_str(),
                      MOVEFILE_WRITE_THROUGH)) {
        return 0;
    }
    return last_error();
}

}  // namespace kept_system
}  // namespace linesketch
