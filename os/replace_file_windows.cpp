// Saving a file safely on Windows: the bytes go to a new file beside the
// target, which is flushed to the disk and then put in the target's place
// in one step, so that a crash, a full disk or a failed write never leaves a
// cut or mixed file.

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>

#include "os/replace_file.h"
#include "os/replace_file_internal.h"
#include "os/windows_text.h"

namespace linesketch {

using namespace replace_parts;

namespace {

// The longest name a folder takes, in UTF-16 units.
constexpr std::size_t longest_name = 255;

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// Paths with a drive and no separator after it ("C:NAME") are refused
// before these are asked (see windows_path_problem).
std::size_t last_separator(const std::string& path) {
    return path.find_last_of("/\\");
}

std::string directory_of(const std::string& path) {
    const std::size_t slash = last_separator(path);
    if (slash == std::string::npos) {
        return ".";
    }
    // "\NAME" and "C:\NAME" are in a drive's top folder.
    return slash == 0 || (slash == 2 && path[1] == ':') ? path.substr(0, slash + 1)
                                                        : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = last_separator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string beside(const std::string& directory, const std::string& name) {
    if (directory.empty() || is_separator(directory.back())) {
        return directory + name;
    }
    return directory + "\\" + name;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A name's part that Windows reads as a device's name: before its first
// dot, less the spaces that end it ("CON .BAS" is CON).
std::string_view device_part(std::string_view name) {
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ') {
        name.remove_suffix(1);
    }
    return name;
}

// Windows keeps these names for devices in every folder, with any
// extension: a save to CON.BAS would write to the console.
bool is_device_name(std::string_view name) {
    std::string stem;
    for (const char c : device_part(name)) {
        stem += upper(c);
    }
    static constexpr std::array<std::string_view, 6> devices = {"CON", "PRN",    "AUX",
                                                                "NUL", "CONIN$", "CONOUT$"};
    if (std::find(devices.begin(), devices.end(), stem) != devices.end()) {
        return true;
    }
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
           stem[3] >= '0' && stem[3] <= '9';
}

// Why Windows would refuse name as a file's own name, or nothing.
std::optional<std::string> windows_name_problem(const std::string& name) {
    if (is_device_name(name)) {
        return "Windows keeps the name " + std::string(device_part(name)) + " for a device";
    }
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20) {
            return std::string("Windows allows no control characters in a file name");
        }
        if (std::strchr("<>:\"|?*", c) != nullptr) {
            return std::string("Windows allows no ") + c + " in a file name";
        }
    }
    if (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
        return std::string("Windows allows no dot or space at the end of a file name");
    }
    return std::nullopt;
}

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Why Windows would not save a file at path where it seems to say, or
// nothing. A colon there is a drive's, at the start, or a stream's, a
// file's hidden second part ("PIC:STREAM" is PIC's stream STREAM). A drive
// with no separator after it ("C:PIC") is the folder that drive was last
// in, elsewhere and unseen.
std::optional<std::string> windows_path_problem(const std::string& path) {
    std::string_view folders(path);
    folders.remove_suffix(name_of(path).size());
    // "\\?\C:\" and "\\.\C:\" name a drive as "C:\" does.
    if (folders.starts_with("\\\\?\\") || folders.starts_with("\\\\.\\")) {
        folders.remove_prefix(4);
    }
    if (path.size() >= 2 && path[1] == ':' && is_letter(path[0]) &&
        (path.size() == 2 || !is_separator(path[2]))) {
        return "Windows allows no : in a file name, and a drive needs \\ after it (" +
               path.substr(0, 2) + "\\)";
    }
    if (folders.size() >= 3 && folders[1] == ':' && is_letter(folders[0]) &&
        is_separator(folders[2])) {
        folders.remove_prefix(2);
    }
    if (const auto problem = windows_name_problem(name_of(path))) {
        return problem;
    }
    if (folders.find(':') != std::string_view::npos) {
        return std::string("Windows allows no : in a folder's name");
    }
    return std::nullopt;
}

// The hidden names of target's temporary files (see replace_parts): a
// folder counts a name's length in UTF-16 units.
std::string temporary_prefix(const std::string& target) {
    const std::string name = name_of(target);
    return replace_parts::temporary_prefix(name, wide_text(name).size(), longest_name);
}

// Removes the temporary files of target that a killed save left beside it.
// A save keeps its temporary file open, sharing it with no one but the
// rename, until it is gone; only a file no process has open can be opened
// here to be deleted on close.
void remove_abandoned(const std::string& target) {
    const std::string directory = directory_of(target);
    const std::string prefix = temporary_prefix(target);
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW(wide_text(beside(directory, prefix + "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::string name = utf8_text(found.cFileName);
        if (!is_temporary_name(name, prefix) ||
            (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
                0) {
            continue;
        }
        HANDLE file = ::CreateFileW(
            wide_text(beside(directory, name)).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
            FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file);
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

DWORD attributes_of(const std::string& path) {
    return ::GetFileAttributesW(wide_text(path).c_str());
}

// A file is a regular file here when it is no folder and no device.
bool is_folder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int set_errno_from_windows() {
    errno = errno_of(::GetLastError());
    return -1;
}

}  // namespace

namespace replace_parts {

// CREATE_NEW settles a clash.
std::array<unsigned char, suffix_length> random_letters() {
    static std::mt19937 noise{std::random_device{}() ^
                              static_cast<unsigned>(::GetCurrentProcessId())};
    std::array<unsigned char, suffix_length> numbers{};
    for (unsigned char& number : numbers) {
        number = static_cast<unsigned char>(noise() % suffix_letters.size());
    }
    return numbers;
}

// _O_EXCL makes no file where any name is, a link's among them.
int create_new(const std::string& path) {
    return ::_wopen(wide_text(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                    _S_IREAD | _S_IWRITE);
}

void remove_new(const std::string& path) {
    ::_wunlink(wide_text(path).c_str());
}

}  // namespace replace_parts

const FileCalls& system_file_calls() {
    static const FileCalls calls{
        // Windows makes no file without a name.
        [](int) {
            errno = ENOSYS;
            return -1;
        },
        [](int fd, const void* data, std::size_t size) -> ssize_t {
            // One write takes at most what an unsigned int counts.
            const auto part = static_cast<unsigned>(std::min<std::size_t>(size, 1U << 30U));
            return ::_write(fd, data, part);
        },
        [](int fd) {
            const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
            return handle != INVALID_HANDLE_VALUE && ::FlushFileBuffers(handle)
                       ? 0
                       : set_errno_from_windows();
        },
        [](int fd) { return ::_close(fd); },
        [](int, const char* from, const char* to) {
            const std::wstring source = wide_text(from);
            const std::wstring target = wide_text(to);
            // ReplaceFileW keeps the replaced file's attributes and
            // permissions; a new file, or a file system without it, takes
            // the plain move, written through before it returns.
            if (attributes_of(to) != INVALID_FILE_ATTRIBUTES &&
                ::ReplaceFileW(target.c_str(), source.c_str(), nullptr,
                               REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
                return 0;
            }
            return ::MoveFileExW(source.c_str(), target.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                       ? 0
                       : set_errno_from_windows();
        },
        // MOVEFILE_WRITE_THROUGH has put the folder on the disk already.
        [](int) { return 0; },
    };
    return calls;
}

FileResult replace_file(const std::string& path, std::string_view bytes, const FileCalls& calls) {
    if (const auto problem = windows_path_problem(path)) {
        return {false, path + ": cannot create: " + *problem};
    }
    const DWORD attributes = attributes_of(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (is_folder(attributes)) {
            return failure(path, "cannot replace", EISDIR);
        }
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            return failure(path, "cannot replace", EACCES);
        }
    }

    // Before the new file, so that the space they hold is free for it.
    remove_abandoned(path);
    const std::string prefix = beside(directory_of(path), temporary_prefix(path));
    std::string temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < most_attempts && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = prefix + unique_suffix();
        // Shared with the rename and ReplaceFileW's read alone, so that no
        // cleaner takes it while it is being written.
        file = ::CreateFileW(wide_text(temporary).c_str(), GENERIC_WRITE | DELETE,
                             FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            return failure(path, "cannot create", errno_of(::GetLastError()));
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        return failure(path, "cannot create", EEXIST);
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(file);
        ::DeleteFileW(wide_text(temporary).c_str());
        return failure(path, "cannot create", EMFILE);
    }
    // Whatever goes wrong from here, the temporary file goes too.
    bool open = true;
    auto give_up = [&](const char* what, int error) {
        if (open) {
            calls.close(fd);
        }
        ::DeleteFileW(wide_text(temporary).c_str());
        return failure(path, what, error);
    };
    if (const int error = write_all(calls, fd, bytes); error != 0) {
        return give_up("cannot write", error);
    }
    if (calls.fsync(fd) != 0) {
        return give_up("cannot write", errno);
    }
    // Put in place while still open, so that it is never without a writer.
    if (calls.rename(-1, temporary.c_str(), path.c_str()) != 0) {
        return give_up("cannot replace", errno);
    }
    open = false;
    if (calls.close(fd) != 0) {
        return failure(path, "cannot write", errno);
    }
    return {};
}

std::optional<std::string> replace_problem(const std::string& path) {
    auto problem = [&path](const std::string& place, int error) {
        return problem_at(path, place, error);
    };
    if (const auto refused = windows_path_problem(path)) {
        return refused;
    }
    const std::string directory = directory_of(path);
    const DWORD folder = attributes_of(directory);
    if (folder == INVALID_FILE_ATTRIBUTES) {
        return problem(directory, errno_of(::GetLastError()));
    }
    if (!is_folder(folder)) {
        return problem(directory, ENOTDIR);
    }
    // Whether the folder takes a new file is known only by trying one.
    const std::string probe = beside(directory, temporary_prefix(path) + unique_suffix());
    HANDLE file = ::CreateFileW(wide_text(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return problem(directory, errno_of(::GetLastError()));
    }
    ::CloseHandle(file);
    const DWORD attributes = attributes_of(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return std::nullopt;
    }
    if (is_folder(attributes)) {
        return problem(path, EISDIR);
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return problem(path, EACCES);
    }
    return std::nullopt;
}

}  // namespace linesketch
