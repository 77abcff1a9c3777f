#include "platform/file_system.h"

namespace linesketch {

std::string upper_case_name(std::string_view name) {
    std::string upper(name);
    // Directories are found as typed: only the file's own name is upper-cased.
    const std::size_t slash = upper.rfind('/');
    for (std::size_t i = slash == std::string::npos ? 0 : slash + 1; i < upper.size(); ++i) {
        if (upper[i] >= 'a' && upper[i] <= 'z') {
            upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
        }
    }
    return upper;
}

std::optional<std::string> picture_name_problem(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    const std::string_view own = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::string_view before_extension = own.substr(0, own.rfind('.'));
    if (before_extension.empty()) {
        return std::string(name) + (slash == std::string_view::npos
                                        ? ": no name before the extension"
                                        : ": no name after the folder");
    }
    if (before_extension.find_first_not_of('.') == std::string_view::npos) {
        return std::string(name) + ": only dots before the extension";
    }
    return std::nullopt;
}

void BufferedFileSystem::open_output_file(std::string_view name) {
    name_ = upper_case_name(name);
    text_.clear();
    open_ = true;
}

void BufferedFileSystem::write_file_text(std::string_view text, bool end_line) {
    text_ += text;
    if (end_line) {
        text_ += "\r\n";
    }
}

FileResult BufferedFileSystem::close_file() {
    if (!open_) {
        return {false, "no file is open"};
    }
    open_ = false;
    FileResult result = store(name_, text_);
    text_.clear();
    return result;
}

}  // namespace linesketch
