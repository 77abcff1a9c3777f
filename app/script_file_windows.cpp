// Opening the key script on Windows. A script that cannot be read twice
// (standard input, a pipe) is copied to a file in the user's temporary
// folder, which the program removes when it ends: Windows cannot remove a
// file that is still open for reading as std::fstream opens it.

#include <windows.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string_view>
#include <vector>

#include "app/script_file.h"
#include "app/script_file_internal.h"
#include "os/signals.h"
#include "os/windows_text.h"

namespace linesketch {

using namespace script_parts;

namespace {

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
    auto read = [source](char* buffer, std::size_t size) -> ScriptRead {
        DWORD got = 0;
        if (!::ReadFile(source, buffer, static_cast<DWORD>(size), &got, nullptr)) {
            const DWORD why = ::GetLastError();
            if (why == ERROR_OPERATION_ABORTED) {
                return {ScriptRead::Status::again};  // a signal: the copy looks for it
            }
            if (why == ERROR_BROKEN_PIPE || why == ERROR_HANDLE_EOF) {
                return {ScriptRead::Status::end};  // the writer is done
            }
            return {ScriptRead::Status::failed, 0, errno_of(why)};
        }
        return got == 0 ? ScriptRead{ScriptRead::Status::end}
                        : ScriptRead{ScriptRead::Status::bytes, got};
    };
    auto write = [copy](std::string_view bytes) {
        DWORD written = 0;
        const auto size = static_cast<DWORD>(bytes.size());
        return ::WriteFile(copy, bytes.data(), size, &written, nullptr) && written == size
                   ? 0
                   : errno_of(::GetLastError());
    };
    auto failure = copy_script(name, read, write);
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
    if (file == "-") {
        return copy_to_temporary(::GetStdHandle(STD_INPUT_HANDLE), name, script);
    }
    const std::wstring wide = wide_text(file);
    HANDLE source = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (source == INVALID_HANDLE_VALUE) {
        return unreadable(name, errno_of(::GetLastError()));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool on_disk = ::GetFileType(source) == FILE_TYPE_DISK;
    if (on_disk && ::GetFileInformationByHandle(source, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ::CloseHandle(source);
        return unreadable(name, EISDIR);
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
        return unreadable(name, EACCES);
    }
    return std::nullopt;
}

}  // namespace linesketch
