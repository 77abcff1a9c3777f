#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "platform/file_system.h"

namespace linesketch {

// The system calls that can fail once the temporary file exists. Tests put
// failing ones here to see a full disk, a failed close or a failed rename.
struct FileCalls {
    std::function<ssize_t(int, const void*, std::size_t)> write;
    std::function<int(int)> fsync;
    std::function<int(int)> close;
    std::function<int(const char*, const char*)> rename;
};

// The real ones.
const FileCalls& system_file_calls();

// Makes the file at path hold exactly bytes, or leaves it as it was.
//
// The bytes go to a new temporary file in the same directory, which is
// synced and then renamed over the target, so that a crash, a full disk or a
// failed write never leaves a cut or mixed file. An existing target keeps its
// permission bits; one the user may not write, or one that is not a regular
// file, is not replaced. No temporary file outlives the call.
FileResult replace_file(const std::string& path, std::string_view bytes,
                        const FileCalls& calls = system_file_calls());

}  // namespace linesketch
