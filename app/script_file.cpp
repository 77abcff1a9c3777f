// Reading a key script, the part both systems share: the copy of a script
// that cannot be read twice, its checks, and the words of each failure.

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/script_file_internal.h"
#include "os/signals.h"

namespace linesketch::script_parts {
namespace {

constexpr int status_failure = 1;

// A signal that ends the program (SIGTERM, SIGHUP, SIGINT, or the console's
// close and Ctrl+C) while the script is still being read ends it there:
// nothing has been played, so there is nothing to draw or save, and the
// writer may never end on its own.
ScriptFailure ended(const std::string& name) {
    return ScriptFailure{"a signal ended the program while the key script " + name +
                             " was being read; nothing was played",
                         0};
}

}  // namespace

ScriptFailure too_large(const std::string& name) {
    return ScriptFailure{"the key script " + name + " is larger than " + key_script_limit_text +
                         ", the largest that is played"};
}

ScriptFailure unreadable(const std::string& name, int error) {
    return ScriptFailure{"cannot read the key script " + name + ": " + std::strerror(error)};
}

ScriptFailure no_copy(const std::string& name, int error) {
    return ScriptFailure{
        "cannot make a temporary copy of the key script " + name + ": " + std::strerror(error),
        status_failure};
}

std::optional<ScriptFailure> copy_script(const std::string& name,
                                         const std::function<ScriptRead(char*, std::size_t)>& read,
                                         const std::function<int(std::string_view)>& write) {
    std::vector<char> buffer(std::size_t{1} << 16U);
    std::uint64_t copied = 0;
    for (;;) {
        if (take_signal() != HostSignal::none) {
            return ended(name);
        }
        const ScriptRead got = read(buffer.data(), buffer.size());
        switch (got.status) {
            case ScriptRead::Status::again:
                continue;
            case ScriptRead::Status::end:
                return std::nullopt;
            case ScriptRead::Status::failed:
                return unreadable(name, got.error);
            case ScriptRead::Status::bytes:
                break;
        }
        copied += got.size;
        if (copied > key_script_limit) {
            return too_large(name);
        }
        if (const int error = write(std::string_view(buffer.data(), got.size)); error != 0) {
            return no_copy(name, error);
        }
    }
}

}  // namespace linesketch::script_parts
