#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace linesketch::testing {

struct ProcessResult {
    int status = -1;  // exit status, or -1 when killed by a signal
    std::string out;
    std::string err;
};

// Runs a program to its end in directory, with standard_input as its input.
// extra_environment entries ("NAME=value") are added; "NAME=" alone removes NAME.
ProcessResult run_process(const std::vector<std::string>& arguments,
                          const std::filesystem::path& directory,
                          const std::string& standard_input = {},
                          const std::vector<std::string>& extra_environment = {});

// A fresh directory that is removed with everything in it.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    ~TemporaryDirectory();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text);

// The names in a directory, sorted.
std::vector<std::string> directory_names(const std::filesystem::path& directory);

}  // namespace linesketch::testing
