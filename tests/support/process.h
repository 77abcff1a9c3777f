#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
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

// The environment changes for a run of the program that must not find a
// display, so that no test opens a window.
inline const std::vector<std::string> no_display = {
    "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="};

// Starts a program in directory with no input, its output and errors going
// to out.txt and err.txt there; wait_process then gives its exit status.
pid_t start_process(const std::vector<std::string>& arguments,
                    const std::filesystem::path& directory);
int wait_process(pid_t process);
// The same with a terminal of its own for standard input, output and error:
// a new pseudo-terminal whose other end, in terminal, the caller closes
// once the program has ended.
pid_t start_on_terminal(const std::vector<std::string>& arguments,
                        const std::filesystem::path& directory, int& terminal);
// Waits until the process catches SIGTERM and has used cpu_seconds of
// processor time, which tells that it is well into work much longer than
// its start; false if it ends first or does not get there within a minute.
bool wait_until_busy(pid_t process, double cpu_seconds);
// The exit status (-1 for a signal) once the process ends, or nullopt if it
// is still running after the given seconds: it is then killed and reaped.
std::optional<int> wait_process_within(pid_t process, int seconds);

// The user the tests become where root would pass every mode bit and link
// rule: nobody.
constexpr uid_t ordinary_user = 65534;
// Makes this process user, in user's group and no other, where it runs as
// root; elsewhere it is an ordinary user already. False if it could not.
bool become_user(uid_t user);
// What body gives, run in a process of its own, so that it may change what
// the process may do or who it is; with a user, it first becomes that user
// (become_user). The process must end within 30 seconds. When it cannot
// run or answer, the answer says why ("killed by signal 9", ...).
std::string answer_from_child(const std::function<std::string()>& body,
                              std::optional<uid_t> user = std::nullopt);
// All that fd gives until its end; fd is then closed.
std::string read_to_end(int fd);

// The words as a C vector for exec, ending in a null pointer; the words must
// outlive it.
std::vector<char*> c_strings(const std::vector<std::string>& words);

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

// The drawings a session kept with XDG_STATE_HOME at state, in name order.
std::vector<std::filesystem::path> kept_drawings(const std::filesystem::path& state);

}  // namespace linesketch::testing
