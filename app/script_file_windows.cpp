// Opening the key script on Windows. A script that cannot be read twice
// (standard input, a pipe) is copied to a file in the user's temporary
// folder, which the program removes when it ends: Windows cannot remove a
// file that is still open for reading as std::fstream opens it.

#include <windows.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>
#include <vector>

#include "app/script_file.h"
#include "os/signals.h"
#include "os/windows_text.h"

namespace linesketch {
namespace {

constexpr int status_failure = 1;

// The copies this process made, removed as it ends.
class Copies {
  public:
    Copies() = default;
    Copies(const Copies&) = delete;
    Copies& operator=(const Copies&) = delete;
    ~Copies() {
        for (const std::wstring& path : paths_) {
            ::DeleteFileW(path.c_str());
        }
    }
    void add(std::wstring path) { paths_.push_back(std::move(path)); }

  private:
    std::vector<std::wstring> paths_;
};

Copies& copies() {
    static Copies made;
    return made;
}

// The thread reading the script, whose wait a signal cancels.
std::atomic<HANDLE> reader{nullptr};

void cancel_read() {
    if (HANDLE thread = reader.load()) {
        ::CancelSynchronousIo(thread);
    }
}

ScriptFailure too_large(const std::string& name) {
    return ScriptFailure{"the key script " + name + " is larger than " + key_script_limit_text +
                         ", the largest that is played"};
}

ScriptFailure no_copy(const std::string& name, int error) {
    return ScriptFailure{
        "cannot make a temporary copy of the key script " + name + ": " + std::strerror(error),
        status_failure};
}

ScriptFailure ended(const std::string& name) {
    return ScriptFailure{"a signal ended the program while the key script " + name +
                             " was being read; nothing was played",
                         0};
}

// A new file in the user's temporary folder; its handle and name.
HANDLE create_copy(std::wstring& path) {
    std::array<wchar_t, MAX_PATH + 1> folder{};
    const DWORD length = ::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0 || length > folder.size()) {
        ::SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::mt19937 noise{std::random_device{}() ^ static_cast<unsigned>(::GetCurrentProcessId())};
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = std::wstring(folder.data(), length) + L"linesketch-keys-" +
               std::to_wstring(noise() % 1000000000U) + L".tmp";
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
}

// Copies every byte from source to a new temporary file, then opens that
// for the script: a short copy would play as a shorter script.
std::optional<ScriptFailure> copy_to_temporary(HANDLE source, const std::string& name,
                                               std::fstream& script) {
    std::wstring path;
    HANDLE copy = create_copy(path);
    if (copy == INVALID_HANDLE_VALUE) {
        return no_copy(name, errno_of(::GetLastError()));
    }
    copies().add(path);
    HANDLE self = nullptr;
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &self, 0,
                      FALSE, DUPLICATE_SAME_ACCESS);
    reader = self;
    set_signal_waker(cancel_read);
    std::optional<ScriptFailure> failure;
    std::vector<char> buffer(std::size_t{1} << 16U);
    std::uint64_t copied = 0;
    for (;;) {
        if (take_signal() != HostSignal::none) {
            failure = ended(name);
            break;
        }
        DWORD got = 0;
        if (!::ReadFile(source, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            const DWORD why = ::GetLastError();
            if (why == ERROR_OPERATION_ABORTED) {
                continue;  // a signal: the loop's start says which
            }
            if (why == ERROR_BROKEN_PIPE || why == ERROR_HANDLE_EOF) {
                break;  // the writer is done
            }
            failure = ScriptFailure{"cannot read the key script " + name + ": " +
                                    std::strerror(errno_of(why))};
            break;
        }
        if (got == 0) {
            break;
        }
        copied += got;
        if (copied > key_script_limit) {
            failure = too_large(name);
            break;
        }
        DWORD written = 0;
        if (!::WriteFile(copy, buffer.data(), got, &written, nullptr) || written != got) {
            failure = no_copy(name, errno_of(::GetLastError()));
            break;
        }
    }
    set_signal_waker(nullptr);
    reader = nullptr;
    if (self != nullptr) {
        ::CloseHandle(self);
    }
    if (!::CloseHandle(copy) && !failure) {
        failure = no_copy(name, errno_of(::GetLastError()));
    }
    if (!failure) {
        script.open(std::filesystem::path(path), std::ios::in | std::ios::binary);
        if (!script.is_open()) {
            failure = no_copy(name, EACCES);
        }
    }
    return failure;
}

}  // namespace

std::optional<ScriptFailure> open_script(const std::string& file, const std::string& name,
                                         std::fstream& script) {
    auto unreadable = [&name](int error) {
        return ScriptFailure{"cannot read the key script " + name + ": " + std::strerror(error)};
    };
    if (file == "-") {
        return copy_to_temporary(::GetStdHandle(STD_INPUT_HANDLE), name, script);
    }
    const std::wstring wide = wide_text(file);
    HANDLE source = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (source == INVALID_HANDLE_VALUE) {
        return unreadable(errno_of(::GetLastError()));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool on_disk = ::GetFileType(source) == FILE_TYPE_DISK;
    if (on_disk && ::GetFileInformationByHandle(source, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ::CloseHandle(source);
        return unreadable(EISDIR);
    }
    if (!on_disk) {
        auto failure = copy_to_temporary(source, name, script);
        ::CloseHandle(source);
        return failure;
    }
    ::CloseHandle(source);
    const std::uint64_t size =
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32U) | info.nFileSizeLow;
    if (size > key_script_limit) {
        return too_large(name);
    }
    script.open(std::filesystem::path(wide), std::ios::in | std::ios::binary);
    if (!script.is_open()) {
        return unreadable(EACCES);
    }
    return std::nullopt;
}

}  // namespace linesketch
