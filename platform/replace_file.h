#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace linesketch {

// Makes the file at path hold exactly bytes, or leaves it as it was.
//
// The bytes go to a new temporary file in the same directory, which is
// synced and then renamed over the target, so that a crash, a full disk or a
// failed write never leaves a cut or mixed file. An existing target keeps its
// permission bits; one the user may not write, or one that is not a regular
// file, is not replaced. No temporary file outlives the call.
FileResult replace_file(const std::string& path, std::string_view bytes);

}  // namespace linesketch
