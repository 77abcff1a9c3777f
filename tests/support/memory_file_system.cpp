/*
 * Counts and names each store before a set fail_reason can refuse it, so refused ones count too.
 */
#include "support/memory_file_system.h"

namespace linesketch::testing {

FileResult MemoryFileSystem::store(const std::string& name, std::string_view text) {
    ++closes;
    last_name_ = name;
    if (!fail_reason.empty()) {
        return {false, fail_reason};
    }
    files[name] = text;
    return {};
}

}  // namespace linesketch::testing
