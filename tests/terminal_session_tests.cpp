#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/palette.h"
#include "support/png_reader.h"
#include "support/process.h"
#include "support/terminal_decoder.h"

namespace linesketch {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TemporaryDirectory;

// linesketch --terminal in a real terminal: a tmux server of its own, typed
// into with send-keys and read back with capture-pane, as a user would see it.
class TerminalSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::access("/usr/bin/tmux", X_OK) != 0) {
            GTEST_SKIP() << "tmux is not installed (apt-get install tmux)";
        }
    }

    // Plays keys (tmux key names) in a terminal of that size, then ends the
    // program as ending says: Escape, TERM, HUP or break.
    void play(int columns, int rows, const std::string& keys, const std::string& ending) {
        const auto result = testing::run_process(
            {"/bin/sh", std::string(LINESKETCH_SOURCE_DIR) + "/tests/support/terminal_session.sh",
             LINESKETCH_BINARY, std::to_string(columns), std::to_string(rows), keys, ending},
            directory.path());
        ASSERT_EQ(result.status, 0) << result.out << result.err;
        EXPECT_EQ(result.out, "linesketch exited with 0\n") << result.err;
        // The terminal is given back as it was: its settings, the main screen.
        EXPECT_EQ(read_file(directory.path() / "stty-after.txt"),
                  read_file(directory.path() / "stty-before.txt"))
            << ending;
        EXPECT_EQ(read_file(directory.path() / "alternate.txt"), "0\n") << ending;
        pane = testing::decode_cells(read_file(directory.path() / "pane.txt"), columns, rows);
    }

    // The headless screen of the same keys, in the palette's colours.
    testing::RgbImage headless_screen(const std::string& script) {
        TemporaryDirectory headless;
        testing::write_file(headless.path() / "keys.txt", script);
        const auto played = testing::run_process(
            {LINESKETCH_BINARY, "--headless", "--keys", "keys.txt", "--screenshot", "shot.png"},
            headless.path());
        EXPECT_EQ(played.status, 0) << played.err;
        const auto shot = testing::read_indexed_png(headless.path() / "shot.png");
        testing::RgbImage image(320, 200);
        if (shot) {
            for (int y = 0; y < 200; ++y) {
                for (int x = 0; x < 320; ++x) {
                    image.set(x, y,
                              shot->palette[shot->indices[static_cast<std::size_t>(y) * 320 +
                                                          static_cast<std::size_t>(x)]]);
                }
            }
        }
        return image;
    }

    TemporaryDirectory directory;
    testing::TerminalGrid pane;
};

TEST_F(TerminalSessionTest, AtFullSizeItShowsEveryPixelAndSavesTheSameFile) {
    play(320, 100, "Space Right Right Right Right Right Right Right Right Space Down S p i c Enter",
         "Escape");
    EXPECT_EQ(read_file(directory.path() / "PIC.BAS"),
              "LINE ( 160 , 100 ) - ( 200 , 100 ), 13\r\n");
    const testing::RgbImage shown = testing::cells_to_pixels(pane, 1, 1);
    const testing::RgbImage expected = headless_screen("Space Right*8 Space Down S p i c Enter");
    ASSERT_EQ(shown.width, 320);
    ASSERT_EQ(shown.height, 200);
    int wrong = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            wrong += shown.at(x, y) == expected.at(x, y) ? 0 : 1;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(TerminalSessionTest, At80By24TheStatusLineReadsAndTheCursorShows) {
    play(80, 24, "Right Right Down", "Escape");
    EXPECT_NE(pane.text(0).find("X:  170   Y:  105"), std::string::npos) << pane.text(0);
    // The light-red cursor is one pixel; some cell half must show its colour.
    const Rgb light_red = default_palette()[12];
    const testing::RgbImage halves = testing::cells_to_halves(pane);
    int cursor_halves = 0;
    for (int y = 2; y < halves.height; ++y) {
        for (int x = 0; x < halves.width; ++x) {
            cursor_halves += halves.at(x, y) == light_red ? 1 : 0;
        }
    }
    EXPECT_EQ(cursor_halves, 1);
}

TEST_F(TerminalSessionTest, EveryEndingGivesTheTerminalBack) {
    // Esc was played above; Ctrl+C asks for a key first.
    for (const char* ending : {"TERM", "HUP", "break"}) {
        play(80, 24, "Space Right", ending);
    }
}

}  // namespace
}  // namespace linesketch
