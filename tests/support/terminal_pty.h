#pragma once

// linesketch --terminal in a pseudo-terminal that a test holds: the test is
// the terminal, and can be one that no real one here would be.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.h"

namespace linesketch::testing {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// What the program's standard input and output are.
enum class Stream { terminal, other };

struct Ending {
    int status = -1;  // the exit status, or -1 after a signal
    long peak_kib = 0;
};

// The program with a pseudo-terminal of its own as its controlling
// terminal; the test is the terminal's other end. Standard error goes to
// err.txt, and an output that is not the terminal to out.txt.
class PtyProgram {
  public:
    struct Setup {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;  // "NAME=value" added, "NAME" removed
        winsize size{24, 80, 0, 0};
        Stream input = Stream::terminal;
        Stream output = Stream::terminal;
    };

    PtyProgram(const std::filesystem::path& directory, const Setup& setup) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
            return;
        }
        const std::string slave = ::ptsname(master_);
        ::ioctl(master_, TIOCSWINSZ, &setup.size);
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            environment.emplace_back(*entry);
        }
        for (const std::string& change : setup.environment) {
            const std::string name = change.substr(0, change.find('='));
            std::erase_if(environment, [&](const std::string& entry) {
                return entry.rfind(name + "=", 0) == 0;
            });
            if (change.find('=') != std::string::npos) {
                environment.push_back(change);
            }
        }
        std::vector<char*> argv = c_strings(setup.arguments);
        std::vector<char*> envp = c_strings(environment);
        pid_ = ::fork();
        if (pid_ == 0) {
            // A session of its own, whose controlling terminal is the slave.
            ::setsid();
            const int terminal = ::open(slave.c_str(), O_RDWR);
            if (terminal < 0 || ::chdir(directory.c_str()) != 0) {
                ::_exit(126);
            }
            const int null = ::open("/dev/null", O_RDONLY);
            const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(setup.input == Stream::terminal ? terminal : null, STDIN_FILENO);
            ::dup2(setup.output == Stream::terminal ? terminal : out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            // Where a bound does not hold, the test fails at a limit instead
            // of taking the machine's memory.
            if (!sanitized) {
                const rlimit address_space{rlim_t{2} << 30, rlim_t{2} << 30};
                ::setrlimit(RLIMIT_AS, &address_space);
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    }

    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    ~PtyProgram() {
        if (pid_ > 0 && !ending_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (const int fd : {master_, pidfd_}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    // Reads what the program wrote until it has written text, or until it
    // ends or timeout_ms pass; true when the text came. What is read is kept
    // in output().
    bool read_until(const std::string& text, int timeout_ms = 10000) {
        // By the clock: a program that writes all the time makes each read
        // return at once.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (output_.find(text, searched_) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline || !read_some(100)) {
                return output_.find(text, searched_) != std::string::npos;
            }
        }
        searched_ = output_.find(text, searched_) + text.size();
        return true;
    }

    // Reads what the program writes for ms milliseconds: a test that waits
    // keeps the terminal going, so that the program is never held writing
    // (and so never reads keys late) meanwhile. False once the other side is
    // closed.
    bool read_for(int ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!read_some(50)) {
                return false;
            }
        }
        return true;
    }

    // Reads whatever waits, up to timeout_ms for the first bytes; false once
    // the terminal's other side is closed. Past a few MiB only the end is
    // kept, which is all that read_until looks at.
    bool read_some(int timeout_ms) {
        pollfd input{master_, POLLIN, 0};
        if (::poll(&input, 1, timeout_ms) <= 0) {
            return true;
        }

        for (;;) {
            char bytes[65536];
            const ssize_t got = ::read(master_, bytes, sizeof bytes);
            if (got <= 0) {
                return got < 0 && errno == EAGAIN;
            }
            output_.append(bytes, static_cast<std::size_t>(got));
            if (output_.size() > kept_output) {
                const std::size_t dropped = output_.size() - kept_output / 2;
                output_.erase(0, dropped);
                searched_ = searched_ > dropped ? searched_ - dropped : 0;
            }
        }
    }

    // Types bytes into the terminal, reading what the program writes
    // meanwhile (kept in output() as read_some keeps it), so that the
    // terminal itself never stands still. Gives up after timeout_ms; true
    // when all were typed.
    bool type(std::string_view bytes, int timeout_ms = 60000) {
        for (int waited = 0; !bytes.empty() && waited < timeout_ms;) {
            sample_peak();
            pollfd fds[1] = {{master_, POLLIN | POLLOUT, 0}};
            if (::poll(fds, 1, 100) <= 0) {
                waited += 100;
                continue;
            }
            if ((fds[0].revents & POLLIN) != 0) {
                read_some(0);
            }
            if ((fds[0].revents & POLLOUT) != 0) {
                const ssize_t put =
                    ::write(master_, bytes.data(), std::min<std::size_t>(bytes.size(), 65536));
                if (put > 0) {
                    bytes.remove_prefix(static_cast<std::size_t>(put));
                }
            }
        }
        return bytes.empty();
    }

    void signal(int number) const { ::kill(pid_, number); }

    // Notes the program's peak memory so far. The kernel's own count after
    // the end (ru_maxrss) would include the test's memory that the child
    // shared between its fork and its exec; the peak in /proc is the
    // program's alone.
    void sample_peak() {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("VmHWM:")) {
                peak_kib_ = std::max(peak_kib_, std::strtol(line.c_str() + 6, nullptr, 10));
            }
        }
    }

    // Waits up to timeout_ms for the program's end, reading the terminal
    // meanwhile only when told to; then its status and peak memory.
    std::optional<Ending> wait_for_end(int timeout_ms, bool read_terminal) {
        // By the clock: a terminal whose other side has closed is readable
        // at once, every time, and must not use up the time in a spin.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < deadline) {
            sample_peak();
            if (read_terminal && !read_some(0)) {
                read_terminal = false;
            }
            // The end, or bytes to read; -1 descriptors are left out.
            pollfd fds[2] = {{pidfd_, POLLIN, 0}, {read_terminal ? master_ : -1, POLLIN, 0}};
            if (::poll(fds, 2, 50) == 0 && pidfd_ >= 0) {
                continue;
            }
            int status = 0;
            rusage usage{};
            if (::wait4(pid_, &status, WNOHANG, &usage) == pid_) {
                ending_ = Ending{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                                 peak_kib_ > 0 ? peak_kib_ : usage.ru_maxrss};
                return ending_;
            }
        }
        return std::nullopt;
    }

    const std::string& output() const { return output_; }

  private:
    static constexpr std::size_t kept_output = 4 << 20;

    int master_ = -1;
    int pidfd_ = -1;
    pid_t pid_ = -1;
    std::string output_;
    std::size_t searched_ = 0;
    std::optional<Ending> ending_;
    long peak_kib_ = 0;
};

}  // namespace linesketch::testing
