#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"

namespace linesketch {
namespace {

namespace fs = std::filesystem;
using testing::directory_names;
using testing::TemporaryDirectory;

// About 2 MB of comments and then the script's one save: a script cut short
// anywhere would play and save nothing.
std::string script_saving_at_its_end() {
    const std::string comment = "# " + std::string(97, '-') + "\n";
    std::string script;
    for (int line = 0; line < 20000; ++line) {
        script += comment;
    }
    return script + "Space Right Space S p Enter\n";
}

struct Feed {
    const char* name;
    const char* command;             // the shell's, ending with the program's arguments
    const char* source;              // what messages call the script
    std::vector<std::string> names;  // what the feed leaves in the directory
};

// A script that cannot be read twice reaches the program through standard
// input or through a FIFO.
const std::vector<Feed> copied_feeds = {
    {"standard input",
     "cat keys.txt | exec \"$0\" --headless --keys -",
     "standard input",
     {"keys.txt"}},
    {"a FIFO",
     "mkfifo pipe && (cat keys.txt > pipe 2>/dev/null &) && exec \"$0\" --headless --keys pipe",
     "pipe",
     {"keys.txt", "pipe"}},
};

// Plays the long script through each feed with its copy going to a place
// that holds less than the script; prepare readies that place.
void expect_copy_refused(const std::string& prepare, const std::string& reason,
                         const std::vector<std::string>& launcher,
                         const std::vector<std::string>& left_names) {
    for (const Feed& feed : copied_feeds) {
        SCOPED_TRACE(feed.name);
        TemporaryDirectory directory;
        testing::write_file(directory.path() / "keys.txt", script_saving_at_its_end());
        std::vector<std::string> command = launcher;
        command.insert(command.end(),
                       {"/bin/sh", "-c", prepare + "\n" + feed.command, LINESKETCH_BINARY});
        std::vector<std::string> environment = testing::no_display;
        environment.push_back("TMPDIR=" + directory.path().string());

        const auto result = testing::run_process(command, directory.path(), {}, environment);

        if (result.status == 77) {
            GTEST_SKIP() << "this machine cannot ready the place for the copy: " << result.err;
        }
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_EQ(result.err, "linesketch: cannot make a temporary copy of the key script " +
                                  std::string(feed.source) + ": " + reason + "\n");
        std::vector<std::string> names = feed.names;
        names.insert(names.end(), left_names.begin(), left_names.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(directory_names(directory.path()), names);
    }
}

// A file-size limit stops the copy at 1 MiB as a full disk would.
TEST(AppScriptCopyTest, ACopyCutShortByTheFileSizeLimitIsAnErrorNotAShorterScript) {
    expect_copy_refused("ulimit -f 2048 || exit 77", std::strerror(EFBIG), {}, {});
}

// A real full disk: a file system of 1 MiB for TMPDIR, in a private mount
// namespace.
TEST(AppScriptCopyTest, ACopyCutShortByAFullDiskIsAnErrorNotAShorterScript) {
    if (::geteuid() != 0 || !fs::exists("/usr/bin/unshare")) {
        GTEST_SKIP() << "mounting a small file system needs root and unshare";
    }
    expect_copy_refused(
        "mkdir small && mount -t tmpfs -o size=1m tmpfs small || exit 77\n"
        "export TMPDIR=\"$PWD/small\"",
        std::strerror(ENOSPC), {"/usr/bin/unshare", "--mount", "--propagation", "private"},
        {"small"});
}

// An endless input stops at the limit with the reason, before it fills the
// disk; a file over the limit is refused before it is read.
TEST(AppScriptCopyTest, AScriptLargerThanTheLimitIsRefused) {
    const std::vector<Feed> feeds = {
        {"an endless standard input",
         "yes Right | exec \"$0\" --headless --keys -",
         "standard input",
         {}},
        {"an endless FIFO",
         "mkfifo pipe && (yes Right > pipe 2>/dev/null &) && exec \"$0\" --headless --keys pipe",
         "pipe",
         {"pipe"}},
        {"a file one byte over",
         "truncate -s 268435457 keys.txt && exec \"$0\" --headless --keys keys.txt",
         "keys.txt",
         {"keys.txt"}},
    };
    for (const Feed& feed : feeds) {
        SCOPED_TRACE(feed.name);
        TemporaryDirectory directory;
        std::vector<std::string> environment = testing::no_display;
        environment.push_back("TMPDIR=" + directory.path().string());

        const auto result = testing::run_process({"/bin/sh", "-c", feed.command, LINESKETCH_BINARY},
                                                 directory.path(), {}, environment);

        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_EQ(result.err, "linesketch: the key script " + std::string(feed.source) +
                                  " is larger than 256 MiB, the largest that is played\n");
        EXPECT_EQ(directory_names(directory.path()), feed.names);
    }
}

// Where a script comes from that has not ended and may never end.
enum class Source {
    pipe,      // standard input, a pipe whose writer is alive and writes nothing
    fifo,      // a FIFO that no writer has opened
    terminal,  // standard input, a terminal where nothing is typed
};

struct Waiting {
    pid_t program = -1;
    int held = -1;  // the pipe's writing end or the terminal's other end
};

// Starts the program on a script from source, in directory, its errors
// going to errors.
Waiting start_waiting(Source source, const fs::path& directory, const fs::path& errors) {
    const std::string binary = LINESKETCH_BINARY;
    const std::string keys = source == Source::fifo ? "keys" : "-";
    const std::string tmpdir = "TMPDIR=" + directory.string();
    if (source == Source::fifo && ::mkfifo((directory / "keys").c_str(), 0600) != 0) {
        return {};
    }
    int ends[2] = {-1, -1};
    if (source == Source::pipe && ::pipe2(ends, O_CLOEXEC) != 0) {
        return {};
    }
    Waiting waiting;
    if (source == Source::terminal) {
        waiting.program = ::forkpty(&waiting.held, nullptr, nullptr, nullptr);
    } else {
        waiting.program = ::fork();
        waiting.held = ends[1];
    }
    if (waiting.program == 0) {
        const int error_file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int input = source == Source::pipe ? ends[0] : ::open("/dev/null", O_RDONLY);
        if (source != Source::terminal) {
            ::dup2(input, STDIN_FILENO);
            ::dup2(error_file, STDOUT_FILENO);
        }
        ::dup2(error_file, STDERR_FILENO);
        if (::chdir(directory.c_str()) != 0 || ::putenv(const_cast<char*>(tmpdir.c_str())) != 0) {
            ::_exit(126);
        }
        ::execl(binary.c_str(), binary.c_str(), "--headless", "--keys", keys.c_str(),
                "--screenshot", "shot.png", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (ends[0] >= 0) {
        ::close(ends[0]);
    }
    return waiting;
}

// True once the program catches signal and sleeps: it is then waiting for
// its script, the only wait it has before the script is read.
bool waits_catching(pid_t program, int signal) {
    std::ifstream comm("/proc/" + std::to_string(program) + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name != "linesketch") {
        return false;  // not yet the program: the test's own fork
    }
    std::ifstream status("/proc/" + std::to_string(program) + "/status");
    std::uint64_t caught = 0;
    char state = '?';
    for (std::string line; std::getline(status, line);) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "State:") {
            fields >> state;
        } else if (key == "SigCgt:") {
            fields >> std::hex >> caught;
        }
    }
    return state == 'S' && (caught & (std::uint64_t{1} << (signal - 1))) != 0;
}

// Looks until the program waits catching signal. Only a guard against a
// hang bounds it: the program reaches its wait at once.
void await_wait(pid_t program, int signal) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!waits_catching(program, signal) && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The program's exit status, or -1 when a signal killed it, or nothing when
// it is still there after bound.
std::optional<int> end_within(pid_t program, std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, program, 0));
    int status = 0;
    pid_t waited = 0;
    while ((waited = ::waitpid(program, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        if (ended >= 0) {
            pollfd exit{ended, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            ::poll(&exit, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (ended >= 0) {
        ::close(ended);
    }
    if (waited != program) {
        return std::nullopt;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A script that has not ended holds the program in its read for as long as
// its writer likes; the signals that end the program must end that wait too,
// with nothing drawn, written or played.
TEST(AppScriptCopyTest, ASignalEndsTheWaitForAScriptThatHasNotEnded) {
    struct Feed {
        const char* name;
        Source source;
        const char* shown;
    };
    const std::vector<Feed> feeds = {
        {"a pipe", Source::pipe, "standard input"},
        {"a FIFO", Source::fifo, "keys"},
        {"a terminal", Source::terminal, "standard input"},
    };
    for (const Feed& feed : feeds) {
        // The last is Ctrl+C typed at the terminal, which sends SIGINT.
        for (const int signal : {SIGTERM, SIGHUP, SIGINT, 0}) {
            if (signal == 0 && feed.source != Source::terminal) {
                continue;
            }
            SCOPED_TRACE(std::string(feed.name) + ", signal " + std::to_string(signal));
            TemporaryDirectory directory;
            TemporaryDirectory outputs;
            const Waiting waiting =
                start_waiting(feed.source, directory.path(), outputs.path() / "err.txt");
            if (waiting.program < 0 && feed.source == Source::terminal) {
                GTEST_SKIP() << "no terminal can be made here: " << std::strerror(errno);
            }
            ASSERT_GT(waiting.program, 0);
            await_wait(waiting.program, signal == 0 ? SIGINT : signal);
            if (signal == 0) {
                ASSERT_EQ(::write(waiting.held, "\x03", 1), 1);
            } else {
                ::kill(waiting.program, signal);
            }

            // The writer would hold the program for ever: an end within this
            // bound is the signal's.
            const std::optional<int> status = end_within(waiting.program, std::chrono::seconds(10));
            if (!status) {
                ::kill(waiting.program, SIGKILL);
                ::waitpid(waiting.program, nullptr, 0);
            }
            if (waiting.held >= 0) {
                ::close(waiting.held);
            }
            ASSERT_TRUE(status) << "still waiting for its script";
            EXPECT_EQ(*status, 0);
            EXPECT_EQ(testing::read_file(outputs.path() / "err.txt"),
                      "linesketch: a signal ended the program while the key script " +
                          std::string(feed.shown) + " was being read; nothing was played\n");
            const std::vector<std::string> left = feed.source == Source::fifo
                                                      ? std::vector<std::string>{"keys"}
                                                      : std::vector<std::string>{};
            EXPECT_EQ(directory_names(directory.path()), left);
        }
    }
}

// The FIFO is opened without waiting for a writer, and a signal that ends
// nothing (a terminal's change of size) leaves the wait alone: a writer that
// comes later is read and played whole.
TEST(AppScriptCopyTest, AFifoWhoseWriterComesLaterIsPlayed) {
    TemporaryDirectory directory;
    TemporaryDirectory outputs;
    const Waiting waiting =
        start_waiting(Source::fifo, directory.path(), outputs.path() / "err.txt");
    ASSERT_GT(waiting.program, 0);
    await_wait(waiting.program, SIGWINCH);
    ::kill(waiting.program, SIGWINCH);
    {
        std::ofstream writer(directory.path() / "keys");
        writer << "Space Right*8 Space S p i c Enter\n";
    }
    const std::optional<int> status = end_within(waiting.program, std::chrono::seconds(60));
    if (!status) {
        ::kill(waiting.program, SIGKILL);
        ::waitpid(waiting.program, nullptr, 0);
    }
    ASSERT_TRUE(status) << "still waiting for its script";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(testing::read_file(outputs.path() / "err.txt"), "");
    EXPECT_EQ(testing::read_file(directory.path() / "PIC.BAS"),
              "LINE ( 160 , 100 ) - ( 200 , 100 ), 13\r\n");
}

}  // namespace
}  // namespace linesketch
