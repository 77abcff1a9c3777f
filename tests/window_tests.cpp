#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <SDL.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hosts/window/sdl_host.h"
#include "support/png_reader.h"
#include "support/process.h"
#include "support/screen_text.h"
#include "support/sdl_events.h"

namespace linesketch {
namespace {

using testing::key_down;
using testing::text_input;

namespace fs = std::filesystem;
using testing::directory_names;
using testing::read_file;
using testing::TemporaryDirectory;

void push(SDL_Event event) {
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// The window on SDL's dummy driver: no display is needed to see what the
// host does with the events it receives.
class DummyWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        std::string error;
        ASSERT_TRUE(host.open({2, false, false}, error)) << error;
        previous = fs::current_path();
        fs::current_path(directory.path());
    }
    void TearDown() override {
        fs::current_path(previous);
        ::unsetenv("SDL_VIDEODRIVER");
    }

    TemporaryDirectory directory;
    fs::path previous;
    SdlHost host;
    Screen screen;
    Keyboard keyboard;
};

TEST_F(DummyWindowTest, QueuesEachKeyOnceInTypingOrder) {
    push(key_down(SDLK_s));
    push(text_input("s"));
    push(key_down(SDLK_LEFT));
    push(key_down(SDLK_RETURN));
    EXPECT_EQ(host.pump(screen, keyboard), PumpResult::keep_running);
    EXPECT_EQ(keyboard.take_key(), "s");
    EXPECT_EQ(keyboard.take_key(), extended_key(scan_left));
    EXPECT_EQ(keyboard.take_key(), "\r");
    EXPECT_EQ(keyboard.take_key(), "");
}

TEST_F(DummyWindowTest, BreakIsASignalAndNeverAKey) {
    push(key_down(SDLK_c, KMOD_LCTRL));
    host.pump(screen, keyboard);
    EXPECT_FALSE(keyboard.has_keys());
    EXPECT_TRUE(keyboard.take_break());
}

TEST_F(DummyWindowTest, F12WritesTheScreenToTheNextFreeNumberWithoutReachingTheEditor) {
    screen.plot_line(0, 0, 319, 199, 13);
    testing::write_file("linesketch-001.png", "taken");
    push(key_down(SDLK_F12));
    host.pump(screen, keyboard);
    EXPECT_FALSE(keyboard.has_keys());
    EXPECT_EQ(read_file("linesketch-001.png"), "taken");
    const auto image = testing::read_indexed_png("linesketch-002.png");
    ASSERT_TRUE(image);
    EXPECT_TRUE(std::equal(screen.pixels().begin(), screen.pixels().end(), image->indices.begin(),
                           image->indices.end()));
}

TEST_F(DummyWindowTest, ClosingTheWindowEndsTheProgram) {
    push(testing::quit_event());
    EXPECT_EQ(host.pump(screen, keyboard), PumpResult::quit);
}

std::string find_program(const std::string& name) {
    for (const char* directory : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const fs::path path = fs::path(directory) / name;
        if (::access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return {};
}

// A real window on a private Xvfb display, driven with xdotool as a user would.
class XvfbWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (find_program("Xvfb").empty() || find_program("xdotool").empty()) {
            GTEST_SKIP() << "Xvfb and xdotool are not installed (apt-get install xvfb xdotool)";
        }
    }

    // Runs one of the driving scripts in tests/support against the program
    // and returns what it printed; it must end with "linesketch exited with 0".
    std::string drive(const std::string& script, const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> command = {LINESKETCH_SOURCE_DIR "/scripts/with-xvfb", "/bin/sh",
                                            LINESKETCH_SOURCE_DIR "/tests/support/" + script,
                                            LINESKETCH_BINARY};
        command.insert(command.end(), arguments.begin(), arguments.end());
        // Unsaved drawings are kept here, never in the home folder.
        const auto result = testing::run_process(
            command, directory.path(), {},
            {"ASAN_OPTIONS=detect_leaks=0",
             "SDL_VIDEODRIVER=", "XDG_STATE_HOME=" + (directory.path() / "state").string()});
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        const std::string ending = "linesketch exited with 0\n";
        EXPECT_TRUE(result.out.ends_with(ending)) << result.out << result.err;
        errors = result.err;
        return result.out;
    }

    // The drawings kept in the session's state folder.
    std::vector<fs::path> kept_files() const {
        std::vector<fs::path> kept;
        const fs::path folder = directory.path() / "state" / "linesketch";
        for (const std::string& name : directory_names(folder)) {
            if (name.starts_with("unsaved-")) {
                kept.push_back(folder / name);
            }
        }
        return kept;
    }

    std::string errors;
    TemporaryDirectory directory;
};

#ifdef LINESKETCH_CLOSE_WINDOW
constexpr const char* window_closer = LINESKETCH_CLOSE_WINDOW;
#else
constexpr const char* window_closer = "";
#endif

// What keep_in_window.sh draws, as a save writes it.
const std::string two_segments =
    "LINE ( 160 , 100 ) - ( 165 , 100 ), 13\r\nLINE ( 165 , 105 ) - ( 175 , 105 ), 13\r\n";

TEST_F(XvfbWindowTest, EveryEndingKeepsTheUnsavedDrawingAndSaysWhere) {
    std::vector<std::string> endings = {"Escape", "break", "TERM", "HUP"};
    if (*window_closer != '\0') {
        endings.emplace_back("close");
    }
    for (const std::string& ending : endings) {
        fs::remove_all(directory.path() / "state");
        drive("keep_in_window.sh", {ending, window_closer});
        const auto kept = kept_files();
        ASSERT_EQ(kept.size(), 1U) << ending << ": " << errors;
        EXPECT_EQ(read_file(kept[0]), two_segments) << ending;
        EXPECT_EQ(errors,
                  "linesketch: 2 segments were not saved; kept in " + kept[0].string() + "\n")
            << ending;
        EXPECT_EQ(directory_names(kept[0].parent_path()).size(), 1U) << ending;
    }
}

TEST_F(XvfbWindowTest, AfterASaveWithNothingNewNothingIsKept) {
    drive("keep_in_window.sh", {"Escape", window_closer, "S p i c Return"});
    EXPECT_EQ(read_file(directory.path() / "PIC.BAS"), two_segments);
    EXPECT_TRUE(kept_files().empty());
    EXPECT_EQ(errors, "");
}

TEST_F(XvfbWindowTest, AKilledWindowsDrawingIsKeptAtTheNextStart) {
    const auto killed = testing::run_process(
        {LINESKETCH_SOURCE_DIR "/scripts/with-xvfb", "/bin/sh",
         LINESKETCH_SOURCE_DIR "/tests/support/keep_in_window.sh", LINESKETCH_BINARY, "KILL",
         window_closer},
        directory.path(), {},
        {"ASAN_OPTIONS=detect_leaks=0",
         "SDL_VIDEODRIVER=", "XDG_STATE_HOME=" + (directory.path() / "state").string()});
    EXPECT_EQ(killed.out, "linesketch exited with 137\n") << killed.err;
    EXPECT_TRUE(kept_files().empty());
    const auto next = testing::run_process(
        {LINESKETCH_BINARY, "--headless", "--keep-unsaved=yes", "--keys", "/dev/null"},
        directory.path(), {}, {"XDG_STATE_HOME=" + (directory.path() / "state").string()});
    const auto kept = kept_files();
    ASSERT_EQ(kept.size(), 1U) << next.err;
    EXPECT_EQ(read_file(kept[0]), two_segments);
    EXPECT_EQ(next.err,
              "linesketch: 2 segments were not saved; kept in " + kept[0].string() + "\n");
}

TEST_F(XvfbWindowTest, TypedKeysGiveThePictureFileAndTheHeadlessScreen) {
    EXPECT_EQ(drive("type_in_window.sh"), "linesketch exited with 0\n");
    EXPECT_EQ(read_file(directory.path() / "PIC.BAS"),
              "LINE ( 160 , 100 ) - ( 200 , 100 ), 13\r\n");
    const auto image = testing::read_indexed_png(directory.path() / "linesketch-001.png");
    ASSERT_TRUE(image) << directory_names(directory.path()).size();
    // The same keys played headless give the same screen, index for index.
    TemporaryDirectory headless;
    testing::write_file(headless.path() / "keys.txt", "Space Right*8 Space S p i c Enter");
    const auto played = testing::run_process(
        {LINESKETCH_BINARY, "--headless", "--keys", "keys.txt", "--screenshot", "shot.png"},
        headless.path());
    ASSERT_EQ(played.status, 0) << played.err;
    const auto expected = testing::read_indexed_png(headless.path() / "shot.png");
    ASSERT_TRUE(expected);
    EXPECT_EQ(image->palette, expected->palette);
    EXPECT_EQ(image->indices, expected->indices);
}

TEST_F(XvfbWindowTest, TerminateClosesTheWindowAndEndsWithStatusZero) {
    EXPECT_EQ(drive("terminate_window.sh"), "linesketch exited with 0\n");
    // It ended through the program's own ending, which writes the screenshot.
    EXPECT_TRUE(testing::read_indexed_png(directory.path() / "shot.png"));
}

TEST_F(XvfbWindowTest, ASignalEndsTheWaitForAKeyAfterABreak) {
    for (const char* signal : {"TERM", "HUP", "INT"}) {
        EXPECT_EQ(drive("break_then_signal.sh", {signal}), "linesketch exited with 0\n") << signal;
        // It was waiting for the key when the signal came.
        const Screen screen = testing::screen_from_png(directory.path() / "shot.png");
        EXPECT_EQ(testing::read_text_row(screen, 2).text.substr(0, 7), "*Break*") << signal;
        EXPECT_EQ(testing::read_text_row(screen, 3).text.substr(0, 31),
                  "Hit any key to return to system")
            << signal;
    }
}

TEST_F(XvfbWindowTest, TheWindowCannotBeMadeSmallerThanThePictureAtScaleOne) {
    EXPECT_EQ(drive("window_hints.sh", {"--scale", "1"}),
              "Title: linesketch\n"
              "program specified minimum size: 320 by 240\n"
              "Geometry: 320x240\n"
              "linesketch exited with 0\n");
    EXPECT_EQ(drive("window_hints.sh", {"--scale", "2", "--square-pixels"}),
              "Title: linesketch\n"
              "program specified minimum size: 320 by 200\n"
              "Geometry: 640x400\n"
              "linesketch exited with 0\n");
}

TEST_F(XvfbWindowTest, AScaleTooLargeForTheDesktopIsLoweredToTheLargestThatFits) {
    // The test display is 1024 x 768: 3 times 320 x 240 is the most that fits.
    EXPECT_EQ(drive("window_hints.sh", {"--scale", "10"}),
              "Title: linesketch\n"
              "program specified minimum size: 320 by 240\n"
              "Geometry: 960x720\n"
              "linesketch exited with 0\n");
    EXPECT_EQ(errors,
              "linesketch: --scale 10 does not fit the desktop (1024 x 768); using --scale 3\n");
}

TEST_F(XvfbWindowTest, TheTitleSaysWhatTheScreenCannotThenGoesBack) {
    EXPECT_EQ(drive("window_titles.sh"),
              "linesketch: wrote linesketch-001.png\n"
              "linesketch\n"
              "linesketch: not saved: zz/Q.BAS: cannot create: No such file or directory\n"
              "linesketch\n"
              "linesketch exited with 0\n");
    EXPECT_TRUE(testing::read_indexed_png(directory.path() / "linesketch-001.png"));
}

TEST_F(XvfbWindowTest, AnOpenedPictureIsNamedInTheTitleAndShown) {
    testing::write_file(directory.path() / "PIC.BAS", "LINE ( 160 , 100 ) - ( 200 , 100 ), 13\r\n");
    EXPECT_EQ(drive("window_hints.sh", {"--scale=1", "--screenshot=shot.png", "PIC.BAS"}),
              "Title: linesketch: PIC.BAS\n"
              "program specified minimum size: 320 by 240\n"
              "Geometry: 320x240\n"
              "linesketch exited with 0\n");
    const Screen screen = testing::screen_from_png(directory.path() / "shot.png");
    EXPECT_EQ(screen.pixel(180, 100), 10);
}

}  // namespace
}  // namespace linesketch
