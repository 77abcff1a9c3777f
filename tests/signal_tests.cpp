#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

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
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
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

}  // namespace
}  // namespace linesketch
