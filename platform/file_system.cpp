#include "platform/file_system.h"

namespace linesketch {

std::string upper_case_name(std::string_view name) {
    std::string upper(name);
    // Directories are found as typed: only the file's own name is a DOS name.
    const std::size_t slash = upper.rfind('/');
    for (std::size_t i = slash == std::string::npos ? 0 : slash + 1; i < upper.size(); ++i) {
        if (upper[i] >= 'a' && upper[i] <= 'z') {
            upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
        }
    }
    return upper;
}

}  // namespace linesketch
