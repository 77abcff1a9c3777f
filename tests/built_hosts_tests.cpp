#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/process.h"

namespace linesketch {
namespace {

using testing::run_process;
using testing::TemporaryDirectory;

const std::string binary = LINESKETCH_BINARY;
using testing::no_display;

#ifdef LINESKETCH_WINDOW
constexpr bool window_built_in = true;
#else
constexpr bool window_built_in = false;
#endif

TEST(AppBuiltHostsTest, VersionNamesTheHostsThisBuildHas) {
    TemporaryDirectory directory;
    const auto result = run_process({binary, "--version"}, directory.path(), {}, no_display);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, std::string("linesketch ") + LINESKETCH_PROJECT_VERSION +
                              (window_built_in ? " (window, terminal, headless)\n"
                                               : " (terminal, headless)\n"));
    EXPECT_EQ(result.err, "");
}

TEST(AppBuiltHostsTest, AnOptionForTheWindowSaysTheWindowIsNotBuiltIn) {
    if (window_built_in) {
        GTEST_SKIP() << "the window is built in";
    }
    const std::vector<std::vector<std::string>> command_lines = {
        {"--window"},     {"--scale", "3"},        {"--square-pixels"},
        {"--fullscreen"}, {"--renderer=software"}, {"--window", "--scale=2"},
    };
    for (const auto& arguments : command_lines) {
        TemporaryDirectory directory;
        std::vector<std::string> command = {binary};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const auto result = run_process(command, directory.path(), {}, no_display);
        const std::string option = arguments.front().substr(0, arguments.front().find('='));
        EXPECT_EQ(result.status, 1) << option;
        EXPECT_EQ(result.err, "linesketch: " + option +
                                  ": the window is not built into this linesketch (it was built "
                                  "without SDL2); use --terminal or --headless\n");
        EXPECT_EQ(result.out, "");
    }
}

// What the program wrote to a terminal of its own, and how it ended.
struct TerminalRun {
    std::string output;
    int status = -1;  // -1 when killed by a signal or never ended
};

// Starts linesketch with no arguments and no display on a new 80 x 25
// terminal, types Esc once it has taken the terminal's alternate screen, and
// reads the terminal until the program is gone.
TerminalRun run_in_terminal(const std::string& directory) {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
    if (child == 0) {
        if (::chdir(directory.c_str()) != 0) {
            ::_exit(126);
        }
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("SDL_VIDEODRIVER");
        ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    TerminalRun run;
    if (child < 0) {
        return run;
    }
    // Only a guard against a hang; nothing here depends on how long it takes.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool typed = false;
    while (std::chrono::steady_clock::now() < give_up) {
        pollfd ready{terminal, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got <= 0) {
            break;  // EIO: the program has closed the terminal's last end
        }
        run.output.append(buffer, static_cast<std::size_t>(got));
        if (!typed && run.output.find("\x1b[?1049h") != std::string::npos) {
            typed = ::write(terminal, "\x1b", 1) == 1;
        }
    }
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) != child) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ::close(terminal);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(AppBuiltHostsTest, WithoutADisplayItDrawsInTheTerminalItWasStartedIn) {
    TemporaryDirectory directory;
    const TerminalRun run = run_in_terminal(directory.path().string());
    EXPECT_EQ(run.status, 0) << run.output;
    // The alternate screen is taken and given back, and the status line shows
    // the cursor at the centre, where the editor starts.
    const auto taken = run.output.find("\x1b[?1049h");
    ASSERT_NE(taken, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("160", taken), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\x1b[?1049l", taken), std::string::npos) << run.output;
}

}  // namespace
}  // namespace linesketch
