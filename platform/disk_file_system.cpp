#include "platform/disk_file_system.h"

#include "platform/replace_file.h"

namespace linesketch {

void DiskFileSystem::open_output_file(std::string_view name) {
    path_ = upper_case_name(name);
    text_.clear();
    open_ = true;
}

void DiskFileSystem::write_file_text(std::string_view text, bool end_line) {
    text_ += text;
    if (end_line) {
        text_ += "\r\n";
    }
}

FileResult DiskFileSystem::close_file() {
    if (!open_) {
        return {false, "no file is open"};
    }
    open_ = false;
    FileResult result = replace_file(path_, text_, calls_);
    text_.clear();
    return result;
}

}  // namespace linesketch
