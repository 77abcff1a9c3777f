#pragma once

// What both systems' reading of a key script shares (script_file.cpp): the
// words of each failure and the copy of a script that cannot be read
// twice, with its checks. The reads and writes themselves are each system's
// own (script_file_posix.cpp, script_file_windows.cpp). Nothing else
// includes it.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/script_file.h"

namespace linesketch::script_parts {

ScriptFailure too_large(const std::string& name);
ScriptFailure unreadable(const std::string& name, int error);
ScriptFailure no_copy(const std::string& name, int error);

// What one read of a script being copied gave: size bytes, nothing yet (a
// wait that a signal or a retry cut short), the end, or an error.
struct ScriptRead {
    enum class Status { bytes, again, end, failed };
    Status status = Status::end;
    std::size_t size = 0;
    int error = 0;
};

// Copies every byte that read gives to write, which returns 0 or the
// error: a short copy would play as a shorter script. Before each read a
// signal that ends the program ends the copy, and with it the program;
// past key_script_limit the script is refused.
std::optional<ScriptFailure> copy_script(const std::string& name,
                                         const std::function<ScriptRead(char*, std::size_t)>& read,
                                         const std::function<int(std::string_view)>& write);

}  // namespace linesketch::script_parts
