#include "support/memory_file_system.h"

namespace linesketch::testing {

void MemoryFileSystem::open_output_file(std::string_view name) {
    name_ = upper_case_name(name);
    text_.clear();
    open_ = true;
}

void MemoryFileSystem::write_file_text(std::string_view text, bool end_line) {
    text_ += text;
    if (end_line) {
        text_ += "\r\n";
    }
}

FileResult MemoryFileSystem::close_file() {
    open_ = false;
    ++closes;
    if (!fail_reason.empty()) {
        return {false, fail_reason};
    }
    files[name_] = text_;
    return {};
}

}  // namespace linesketch::testing
