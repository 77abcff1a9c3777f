#include "app/script_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

namespace linesketch {
namespace {

constexpr int status_failure = 1;

// Where a copy of a script may go: the user's TMPDIR, and /tmp when that
// is unset or cannot be written.
std::vector<std::string> temporary_directories() {
    std::vector<std::string> directories;
    const char* chosen = std::getenv("TMPDIR");
    if (chosen != nullptr && *chosen != '\0') {
        directories.emplace_back(chosen);
    }
    directories.emplace_back("/tmp");
    return directories;
}

// Opens a new file that is removed at once, so that it lives only as long
// as the stream. errno tells why when none can be made.
bool open_unnamed_file(std::fstream& file) {
    for (const std::string& directory : temporary_directories()) {
        std::string path = directory + "/linesketch-keys-XXXXXX";
        const int fd = ::mkstemp(path.data());
        if (fd < 0) {
            continue;
        }
        file.open(path, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
        const int open_error = errno;
        ::unlink(path.c_str());
        ::close(fd);
        if (file.is_open()) {
            return true;
        }
        errno = open_error;
    }
    return false;
}

// Copies a script that cannot be read twice (standard input, a pipe) into an
// unnamed temporary file, so that it is never held in memory.
std::optional<ScriptFailure> copy_to_temporary(std::istream& source, const std::string& name,
                                               std::fstream& script) {
    if (!open_unnamed_file(script)) {
        return ScriptFailure{
            "cannot make a temporary copy of the key script " + name + ": " + std::strerror(errno),
            status_failure};
    }
    // An empty input is an empty script, not a failure to read one.
    if (source.peek() != std::char_traits<char>::eof()) {
        script << source.rdbuf();
    }
    script.flush();
    if (source.bad()) {
        return ScriptFailure{"cannot read the key script " + name};
    }
    if (!script) {
        return ScriptFailure{"cannot make a temporary copy of the key script " + name,
                             status_failure};
    }
    script.seekg(0);
    return std::nullopt;
}

}  // namespace

std::optional<ScriptFailure> open_script(const std::string& file, const std::string& name,
                                         std::fstream& script) {
    auto unreadable = [&name](int error) {
        return ScriptFailure{"cannot read the key script " + name + ": " + std::strerror(error)};
    };
    if (file == "-") {
        return copy_to_temporary(std::cin, name, script);
    }
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return unreadable(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return unreadable(EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        std::ifstream source(file, std::ios::binary);
        if (!source.is_open()) {
            return unreadable(errno);
        }
        return copy_to_temporary(source, name, script);
    }
    script.open(file, std::ios::in | std::ios::binary);
    if (!script.is_open()) {
        return unreadable(errno);
    }
    return std::nullopt;
}

}  // namespace linesketch
