// The safe save's parts that do not hang on the system: the temporary
// files' names, the write that takes every byte, the words of a failure,
// and the filling of a file that must be new. Each system's own calls are
// in replace_file_posix.cpp and replace_file_windows.cpp.

#include "os/replace_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "os/replace_file_internal.h"

namespace linesketch {
namespace replace_parts {
namespace {

// A checksum of a name, for the temporary files of a long one.
std::string name_checksum(std::string_view name) {
    std::uint32_t hash = 2166136261U;  // FNV-1a
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619U;
    }
    static constexpr std::string_view digits = "0123456789ABCDEF";
    std::string text(8, '0');
    for (char& digit : text) {
        digit = digits[hash >> 28U];
        hash <<= 4U;
    }
    return text;
}

}  // namespace

FileResult failure(const std::string& path, const char* what, int error) {
    return {false, path + ": " + what + ": " + std::strerror(error)};
}

std::string problem_at(const std::string& path, const std::string& place, int error) {
    return place == path ? std::string(std::strerror(error)) : place + ": " + std::strerror(error);
}

std::string unique_suffix() {
    std::string suffix;
    for (const unsigned char number : random_letters()) {
        suffix += suffix_letters[number % suffix_letters.size()];
    }
    return suffix;
}

std::string temporary_prefix(const std::string& name, std::size_t units, std::size_t longest) {
    if (units + 2 + suffix_length <= longest) {
        return "." + name + ".";
    }
    const std::string checksum = name_checksum(name);
    const std::size_t marks = 3 + checksum.size() + suffix_length;  // ".", "~", "."
    std::size_t kept = longest > marks ? std::min(longest - marks, name.size()) : 0;
    while (kept > 0 && (static_cast<unsigned char>(name[kept]) & 0xC0U) == 0x80U) {
        --kept;  // the middle of a letter
    }
    // Where units are UTF-16's, a UTF-8 byte is at most one of them, so
    // this fits too.
    return "." + name.substr(0, kept) + "~" + checksum + ".";
}

bool is_temporary_name(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + suffix_length || !name.starts_with(prefix)) {
        return false;
    }
    name.remove_prefix(prefix.size());
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return suffix_letters.find(c) != std::string_view::npos; });
}

}  // namespace replace_parts

int write_all(const FileCalls& calls, int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = calls.write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // A disk that takes nothing now would be asked again forever.
        if (written == 0) {
            return EIO;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

FileResult write_new_file(const std::string& path, std::string_view bytes, bool& taken,
                          const FileCalls& calls) {
    const int fd = replace_parts::create_new(path);
    taken = fd < 0 && errno == EEXIST;
    if (fd < 0) {
        return replace_parts::failure(path, "cannot create", errno);
    }
    int error = write_all(calls, fd, bytes);
    if (error == 0 && calls.fsync(fd) != 0) {
        error = errno;
    }
    // A close interrupted by a signal has closed the file all the same.
    if (calls.close(fd) != 0 && error == 0 && errno != EINTR) {
        error = errno;
    }
    if (error != 0) {
        replace_parts::remove_new(path);
        return replace_parts::failure(path, "cannot write", error);
    }
    return {};
}

}  // namespace linesketch
