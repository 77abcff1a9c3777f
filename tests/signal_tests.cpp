#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/png_reader.h"
#include "support/process.h"
#include "support/screen_text.h"

namespace linesketch {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;

// Starts a headless run that would last for ages, sends it a signal once it
// is under way, and returns its exit status.
int signal_long_run(const fs::path& directory, int number) {
    std::string keys = "Space Right*4";
    for (int i = 0; i < 9; ++i) {
        keys += " Idle*1000000000";
    }
    testing::write_file(directory / "keys.txt", keys);
    const pid_t program = testing::start_process(
        {LINESKETCH_BINARY, "--headless", "--keys", "keys.txt", "--screenshot", "shot.png"},
        directory);
    // Its start takes a small part of this: it is well into the idle polls.
    EXPECT_TRUE(testing::wait_until_busy(program, 0.5));
    ::kill(program, number);
    return testing::wait_process(program);
}

TEST(OsSignalTest, TerminateAndHangUpEndTheProgramCleanly) {
    for (const int number : {SIGTERM, SIGHUP}) {
        TemporaryDirectory directory;
        EXPECT_EQ(signal_long_run(directory.path(), number), 0) << number;
        const Screen screen = testing::screen_from_png(directory.path() / "shot.png");
        EXPECT_EQ(testing::read_text_row(screen, 1).text.substr(0, 17), "X:  180   Y:  100");
        EXPECT_NE(testing::read_text_row(screen, 2).text.substr(0, 7), "*Break*");
    }
}

TEST(OsSignalTest, InterruptActsAsCtrlBreak) {
    TemporaryDirectory directory;
    EXPECT_EQ(signal_long_run(directory.path(), SIGINT), 0);
    const Screen screen = testing::screen_from_png(directory.path() / "shot.png");
    // The pass had ended its status line, so the message stands on row 2.
    EXPECT_EQ(testing::read_text_row(screen, 2).text.substr(0, 7), "*Break*");
}

// At a terminal the break asks for a key, which the script's next step
// answers; here the next steps are idle polls for minutes. SIGTERM and
// SIGHUP in that wait end it at once, as they end the program anywhere.
TEST(OsSignalTest, TerminateAndHangUpEndTheBreaksWaitAtATerminal) {
    std::string keys = "Space Right Break";
    for (int i = 0; i < 9; ++i) {
        keys += " Idle*1000000000";
    }
    for (const int number : {SIGTERM, SIGHUP}) {
        TemporaryDirectory directory;
        testing::write_file(directory.path() / "keys.txt", keys);
        int terminal = -1;
        const pid_t program = testing::start_on_terminal(
            {LINESKETCH_BINARY, "--headless", "--keys", "keys.txt", "--screenshot", "shot.png"},
            directory.path(), terminal);
        // The break is the third step; all the time it takes goes in the wait.
        EXPECT_TRUE(testing::wait_until_busy(program, 0.5)) << number;
        ::kill(program, number);
        // Far sooner than the polls would run out.
        EXPECT_EQ(testing::wait_process_within(program, 30), std::optional<int>(0)) << number;
        ::close(terminal);
        // The signal came in the wait, not before the break.
        const Screen screen = testing::screen_from_png(directory.path() / "shot.png");
        bool asked = false;
        for (int row = 1; row <= 25; ++row) {
            asked = asked || testing::read_text_row(screen, row)
                                 .text.starts_with("Hit any key to return to system");
        }
        EXPECT_TRUE(asked) << number;
    }
}

// Runs the program in directory with its standard output and error on a
// pipe whose reader has gone, as `linesketch ... 2>&1 | true` leaves them,
// and SIGPIPE's default action, as a shell starts it; its exit status, or -1
// for a signal.
int run_into_closed_pipe(const std::vector<std::string>& arguments, const fs::path& directory) {
    int ends[2];
    if (::pipe(ends) != 0) {
        return -2;
    }
    std::vector<char*> argv = testing::c_strings(arguments);
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        ::close(ends[0]);
        ::dup2(ends[1], STDOUT_FILENO);
        ::dup2(ends[1], STDERR_FILENO);
        if (::chdir(directory.c_str()) != 0) {
            ::_exit(126);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(ends[0]);
    ::close(ends[1]);
    return testing::wait_process(child);
}

// A failed save says why on standard error, which no one reads any more: the
// script goes on to its next save and the screenshot.
TEST(OsSignalTest, AClosedStandardErrorNeverEndsTheSession) {
    TemporaryDirectory directory;
    testing::write_file(directory.path() / "keys.txt",
                        "Space Right*8 Space S \"nodir/pic\" Enter S \"pic\" Enter Space");
    EXPECT_EQ(run_into_closed_pipe({LINESKETCH_BINARY, "--headless", "--keys", "keys.txt",
                                    "--screenshot", "shot.png"},
                                   directory.path()),
              0);
    EXPECT_EQ(testing::read_file(directory.path() / "PIC.BAS"),
              "LINE ( 160 , 100 ) - ( 200 , 100 ), 13\r\n");
    const Screen screen = testing::screen_from_png(directory.path() / "shot.png");
    EXPECT_EQ(testing::read_text_row(screen, 1).text.substr(0, 17), "X:  200   Y:  100");
}

}  // namespace
}  // namespace linesketch
