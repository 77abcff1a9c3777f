/*
 * Starts other programs, or a forked copy of the test itself, and brings back what they wrote and
 * how they ended. A caller either lets one call run a program to its end with its output gathered
 * through pipes, or starts a program, on files or on a pseudo-terminal, and later waits for it by
 * its process id. The timed waits poll every 10 ms, and those built on waitpid kill and reap a
 * child that overruns. Exit codes come back as they are, and -1 stands for an end by signal. The
 * rest are helpers for temporary directories and whole files.
 */
#include "support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace linesketch::testing {

// The pointers borrow the words' own storage, so the vector passed in must outlive the result and
// stay unchanged. The null at the end is how the exec calls find where the list stops.
std::vector<char*> c_strings(const std::vector<std::string>& words) {
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    for (const std::string& word : words) {
        pointers.push_back(const_cast<char*>(word.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Blocks until both outputs have closed and the child is reaped. The program is run by path with
// no search of PATH, and a relative path is resolved after the change to the directory.
ProcessResult run_process(const std::vector<std::string>& arguments,
                          const std::filesystem::path& directory, const std::string& standard_input,
                          const std::vector<std::string>& extra_environment) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    for (const std::string& extra : extra_environment) {
        // The name keeps its "=", so "HOME=" does not match "HOMEPAGE=x". "HOME=/x" replaces the
        // variable, as its 7 characters are more than the name's 5, while a bare "HOME=" only
        // removes it.
        const std::string name = extra.substr(0, extra.find('=') + 1);
        std::erase_if(environment, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        if (extra.size() > name.size()) {
            environment.push_back(extra);
        }
    }
    // Taken only once the environment is complete, since a later push_back or erase could move the
    // strings and leave these pointers dangling.
    std::vector<char*> argv = c_strings(arguments);
    std::vector<char*> envp = c_strings(environment);

    int in[2];
    int out[2];
    int err[2];
    // Close-on-exec keeps the pipes' original ends out of the new program; the copies dup2 makes
    // do not carry the flag. Otherwise the child would hold the writing end of its own input and
    // never see it end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // 126 reports a directory that could not be entered and 127 a program that could not be
        // run. _exit leaves the parent's buffered output and exit handlers alone.
        if (::chdir(directory.c_str()) != 0) {
            ::_exit(126);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);

    ProcessResult result;
    std::size_t written = 0;
    // With nothing to send, the child sees end of file at its first read. From here on -1 marks
    // the input as closed.
    if (standard_input.empty()) {
        ::close(in[1]);
        in[1] = -1;
    }
    // poll skips an entry whose descriptor is negative, so setting -1 retires a pipe without
    // moving the others. Watching both outputs at once keeps a child that fills one from waiting
    // while only the other is read.
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    int open_outputs = 2;
    while (open_outputs > 0) {
        ::poll(fds, in[1] >= 0 ? 3 : 2, -1);
        for (int i = 0; i < 2; ++i) {
            // A hang-up counts as ready too: what is left in the pipe is still read, and the read
            // that returns 0 then closes this end.
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) != 0) {
                char buffer[4096];
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --open_outputs;
                } else {
                    (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
        if (in[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t n =
                ::write(in[1], standard_input.data() + written, standard_input.size() - written);
            // A write may take only part of the text, so the next one resumes from this count.
            written += n > 0 ? static_cast<std::size_t>(n) : 0;
            if (n <= 0 || written == standard_input.size()) {
                ::close(in[1]);
                in[1] = -1;
                fds[2].fd = -1;
            }
        }
    }
    // The child may close its outputs before taking all its input. Closing this end lets it see
    // end of file instead of holding up the wait below.
    if (in[1] >= 0) {
        ::close(in[1]);
    }
    int wait_status = 0;
    ::waitpid(child, &wait_status, 0);
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return result;
}

// Returns without waiting, so the caller must reap the process. Its output goes to out.txt and
// err.txt, which land in the directory because they are opened after the chdir.
pid_t start_process(const std::vector<std::string>& arguments,
                    const std::filesystem::path& directory) {
    std::vector<char*> argv = c_strings(arguments);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(directory.c_str()) != 0) {
            ::_exit(126);
        }
        const int null = ::open("/dev/null", O_RDONLY);
        const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(null, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
}

int wait_process(pid_t process) {
    int wait_status = 0;
    ::waitpid(process, &wait_status, 0);
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

// Hands the controlling side to the caller through terminal, which the caller must close.
// Close-on-exec keeps that side out of the started program.
pid_t start_on_terminal(const std::vector<std::string>& arguments,
                        const std::filesystem::path& directory, int& terminal) {
    terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    // Copied at once, because ptsname returns a buffer that a later call may overwrite.
    const std::string name = ::ptsname(terminal);
    std::vector<char*> argv = c_strings(arguments);
    const pid_t child = ::fork();
    if (child == 0) {
        // A session of its own makes the terminal its controlling one.
        if (::setsid() < 0 || ::chdir(directory.c_str()) != 0) {
            ::_exit(126);
        }
        // Opened after setsid and without O_NOCTTY, which on Linux is what attaches the terminal
        // to the new session.
        const int end = ::open(name.c_str(), O_RDWR);
        if (end < 0) {
            ::_exit(126);
        }
        ::dup2(end, STDIN_FILENO);
        ::dup2(end, STDOUT_FILENO);
        ::dup2(end, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
}

namespace {

// Fields of /proc/PID/stat from the state on, past the name in parentheses.
std::vector<std::string> stat_fields(pid_t process) {
    const std::string stat = read_file("/proc/" + std::to_string(process) + "/stat");
    // The last parenthesis is sought because a program's name may hold spaces and parentheses
    // itself: "12 (a) b) S 1" gives "S" and "1". A process that is gone reads as empty text and
    // gives no fields.
    const std::size_t name_end = stat.rfind(')');
    std::vector<std::string> fields;
    if (name_end == std::string::npos) {
        return fields;
    }
    std::istringstream rest(stat.substr(name_end + 1));
    for (std::string field; rest >> field;) {
        fields.push_back(field);
    }
    return fields;
}

bool catches_terminate(pid_t process) {
    std::istringstream status(read_file("/proc/" + std::to_string(process) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("SigCgt:")) {
            // The mask is hexadecimal with signal n at bit n - 1, so SIGTERM, 15, is bit 14: a
            // mask of 4002 has it and 0002 does not.
            const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
            return ((caught >> (SIGTERM - 1)) & 1U) != 0;
        }
    }
    return false;
}

}  // namespace

// True once the process has used this much processor time and has a handler for SIGTERM; false if
// it ends first or about a minute passes. It does not reap the process.
bool wait_until_busy(pid_t process, double cpu_seconds) {
    // The kernel counts in clock ticks: at 100 a second, 0.5 s is 50 ticks.
    const auto ticks =
        static_cast<unsigned long long>(cpu_seconds * static_cast<double>(::sysconf(_SC_CLK_TCK)));
    for (int tries = 0; tries < 6000; ++tries) {
        const std::vector<std::string> fields = stat_fields(process);
        // State, then utime and stime as the 12th and 13th fields after it.
        if (fields.size() < 13 || fields[0] == "Z" || fields[0] == "X") {
            return false;
        }
        const unsigned long long used = std::stoull(fields[11]) + std::stoull(fields[12]);
        // Time alone is not enough: before the handler is in place, SIGTERM would simply end the
        // process.
        if (used >= ticks && catches_terminate(process)) {
            return true;
        }
        ::usleep(10'000);
    }
    return false;
}

namespace {

// The process's wait status once it ends, or nullopt if it is still running
// after the given seconds: it is then killed and reaped.
std::optional<int> wait_status_within(pid_t process, int seconds) {
    // Each try sleeps 10 ms, so 30 seconds is 3000 tries. With 0 the loop never runs and the
    // process is killed at once.
    for (int tries = 0; tries < seconds * 100; ++tries) {
        int wait_status = 0;
        if (::waitpid(process, &wait_status, WNOHANG) == process) {
            return wait_status;
        }
        ::usleep(10'000);
    }
    ::kill(process, SIGKILL);
    ::waitpid(process, nullptr, 0);
    return std::nullopt;
}

}  // namespace

std::optional<int> wait_process_within(pid_t process, int seconds) {
    const std::optional<int> wait_status = wait_status_within(process, seconds);
    if (!wait_status) {
        return std::nullopt;
    }
    return WIFEXITED(*wait_status) ? WEXITSTATUS(*wait_status) : -1;
}

bool become_user(uid_t user) {
    if (::geteuid() != 0) {
        return true;
    }
    // The order matters: the groups must go while the process is still root, since after setuid it
    // may no longer change them. The group takes the same number as the user.
    return ::setgroups(0, nullptr) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0;
}

// Runs the body in a forked child, so a change of user or a crash there leaves the test process as
// it was. Failures come back as text in place of the answer.
std::string answer_from_child(const std::function<std::string()>& body, std::optional<uid_t> user) {
    int ends[2];
    if (::pipe(ends) != 0) {
        return std::string("no pipe: ") + std::strerror(errno);
    }
    const pid_t child = ::fork();
    if (child < 0) {
        // The reason is taken before the closes, which could change errno.
        const std::string reason = std::string("no child process: ") + std::strerror(errno);
        ::close(ends[0]);
        ::close(ends[1]);
        return reason;
    }
    if (child == 0) {
        ::close(ends[0]);
        const std::string answer =
            user && !become_user(*user) ? "could not become user " + std::to_string(*user) : body();
        const bool whole =
            ::write(ends[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        ::_exit(whole ? 0 : 1);
    }
    ::close(ends[1]);
    // The answer waits in the pipe, which holds far more than any test says.
    const std::optional<int> wait_status = wait_status_within(child, 30);
    // Reading ends because no writer is left: the parent closed its copy and the child is reaped
    // by now, killed if it had to be.
    const std::string answer = read_to_end(ends[0]);
    if (!wait_status) {
        return "still running after 30 s: " + answer;
    }
    if (WIFSIGNALED(*wait_status)) {
        return "killed by signal " + std::to_string(WTERMSIG(*wait_status));
    }
    return answer;
}

// Takes over the descriptor and closes it. A read error ends the text just as end of file does.
std::string read_to_end(int fd) {
    std::string text;
    std::array<char, 4096> buffer{};
    ssize_t got = 0;
    while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) {
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

TemporaryDirectory::TemporaryDirectory() {
    // mkdtemp writes the chosen name over the X's in place, so the pattern must be a writable
    // string.
    std::string pattern = (std::filesystem::temp_directory_path() / "linesketch-test-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    // Gives the owner's rights back first, as a test may have taken them away and the removal
    // would then fail. The error codes keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& path) {
    // A file that cannot be opened reads as empty text.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> directory_names(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so sorting gives tests a stable list to compare.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::filesystem::path> kept_drawings(const std::filesystem::path& state) {
    std::vector<std::filesystem::path> kept;
    const std::filesystem::path folder = state / "linesketch";
    for (const std::string& name : directory_names(folder)) {
        if (name.starts_with("unsaved-")) {
            kept.push_back(folder / name);
        }
    }
    return kept;
}

}  // namespace linesketch::testing
