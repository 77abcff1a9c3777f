#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>
#include <string>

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

TEST(SignalTest, TerminateAndHangUpEndTheProgramCleanly) {
    for (const int number : {SIGTERM, SIGHUP}) {
        TemporaryDirectory directory;
        EXPECT_EQ(signal_long_run(directory.path(), number), 0) << number;
        const Screen screen = testing::screen_from_png(directory.path() / "shot.png");
        EXPECT_EQ(testing::read_text_row(screen, 1).text.substr(0, 17), "X:  180   Y:  100");
        EXPECT_NE(testing::read_text_row(screen, 2).text.substr(0, 7), "*Break*");
    }
}

TEST(SignalTest, InterruptActsAsCtrlBreak) {
    TemporaryDirectory directory;
    EXPECT_EQ(signal_long_run(directory.path(), SIGINT), 0);
    const Screen screen = testing::screen_from_png(directory.path() / "shot.png");
    // The pass had ended its status line, so the message stands on row 2.
    EXPECT_EQ(testing::read_text_row(screen, 2).text.substr(0, 7), "*Break*");
}

// At a terminal the break asks for a key, which the script's next step
// answers; here the next steps are idle polls for minutes. SIGTERM and
// SIGHUP in that wait end it at once, as they end the program anywhere.
TEST(SignalTest, TerminateAndHangUpEndTheBreaksWaitAtATerminal) {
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

}  // namespace
}  // namespace linesketch
