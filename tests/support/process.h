#pragma once

#include <sys/types.h>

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

// Starts a program in directory with no input, its output and errors going
// to out.txt and err.txt there; wait_process then gives its exit status.
pid_t start_process(const std::vector<std::string>& arguments,
                    const std::filesystem::path& directory);
int wait_process(pid_t process);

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
