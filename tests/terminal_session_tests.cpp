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
    // program as ending says: Escape, TERM, HUP, break or KILL.
    void play(int columns, int rows, const std::string& keys, const std::string& ending) {
        const auto result = testing::run_process(
            {"/bin/sh", std::string(LINESKETCH_SOURCE_DIR) + "/tests/support/terminal_session.sh",
             LINESKETCH_BINARY, std::to_string(columns), std::to_string(rows), keys, ending},
            directory.path());
        ASSERT_EQ(result.status, 0) << result.out << result.err;
        if (ending == "KILL") {
            // Nothing of the program runs after SIGKILL, to give anything back.
            EXPECT_EQ(result.out, "linesketch exited with 137\n") << result.err;
            return;
        }
        EXPECT_EQ(result.out, "linesketch exited with 0\n") << result.err;
        // The terminal is given back as it was: its settings, the main screen.
        EXPECT_EQ(read_file(directory.path() / "stty-after.txt"),
                  read_file(directory.path() / "stty-before.txt"))
            << ending;
        EXPECT_EQ(read_file(directory.path() / "alternate.txt"), "0\n") << ending;
        // The title is the one the shell set, not what the program sent.
        EXPECT_EQ(read_file(directory.path() / "title-after.txt"), "the user's title\n") << ending;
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

    // The drawings kept in the session's state folder, by name.
    std::vector<fs::path> kept_files() const {
        std::vector<fs::path> kept;
        const fs::path folder = directory.path() / "state" / "linesketch";
        for (const std::string& name : testing::directory_names(folder)) {
            if (name.starts_with("unsaved-")) {
                kept.push_back(folder / name);
            }
        }
        return kept;
    }

    TemporaryDirectory directory;
    testing::TerminalGrid pane;
};

// Two segments, as a save of them writes them.
const std::string two_segment_keys = "Space Right Space Down Space Right Right Space";
const std::string two_segments =
    "LINE ( 160 , 100 ) - ( 165 , 100 ), 13\r\nLINE ( 165 , 105 ) - ( 175 , 105 ), 13\r\n";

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

TEST_F(TerminalSessionTest, EveryEndingKeepsTheUnsavedDrawingAndSaysWhere) {
    for (const char* ending : {"Escape", "TERM", "HUP", "break"}) {
        fs::remove_all(directory.path() / "state");
        play(80, 24, two_segment_keys, ending);
        const auto kept = kept_files();
        ASSERT_EQ(kept.size(), 1U) << ending;
        EXPECT_EQ(read_file(kept[0]), two_segments) << ending;
        // Once the terminal is back, one line names the file.
        EXPECT_EQ(read_file(directory.path() / "err.txt"),
                  "linesketch: 2 segments were not saved; kept in " + kept[0].string() + "\n")
            << ending;
        // Nothing else stays in the folder: no journal, no lock.
        EXPECT_EQ(testing::directory_names(kept[0].parent_path()).size(), 1U) << ending;
    }
}

TEST_F(TerminalSessionTest, AfterASaveWithNothingNewNothingIsKept) {
    play(80, 24, two_segment_keys + " S p i c Enter Right", "Escape");
    EXPECT_EQ(read_file(directory.path() / "PIC.BAS"), two_segments);
    EXPECT_TRUE(kept_files().empty());
    EXPECT_EQ(read_file(directory.path() / "err.txt"), "");
}

TEST_F(TerminalSessionTest, AKilledSessionsDrawingIsKeptAtTheNextStart) {
    play(80, 24, two_segment_keys, "KILL");
    EXPECT_TRUE(kept_files().empty());
    // Any next start that keeps drawings finds it, here a headless one.
    const auto next = testing::run_process(
        {LINESKETCH_BINARY, "--headless", "--keep-unsaved=yes", "--keys", "/dev/null"},
        directory.path(), {}, {"XDG_STATE_HOME=" + (directory.path() / "state").string()});
    EXPECT_EQ(next.status, 0) << next.err;
    const auto kept = kept_files();
    ASSERT_EQ(kept.size(), 1U) << next.err;
    EXPECT_EQ(read_file(kept[0]), two_segments);
    EXPECT_EQ(next.err,
              "linesketch: 2 segments were not saved; kept in " + kept[0].string() + "\n");
    // The kept file opens like any picture.
    const auto opened = testing::run_process(
        {LINESKETCH_BINARY, "--headless", "--screenshot", "kept.png", kept[0].string()},
        directory.path());
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(opened.err, "");
}

}  // namespace
}  // namespace linesketch
