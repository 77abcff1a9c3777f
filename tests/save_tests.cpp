#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor_state.h"
#include "save/picture_file.h"
#include "support/screen_text.h"
#include "support/session.h"

namespace linesketch {
namespace {

using testing::read_text_row;
using testing::Session;

struct PromptCase {
    const char* keys;  // typed after S, up to and including the closing Enter
    const char* typed;
    const char* file;
};

TEST(EditorFileNamePromptTest, EditsTheNameWithItsOwnKeys) {
    const std::vector<PromptCase> cases = {
        {"p i c Enter", "pic", "PIC.BAS"},
        {"Enter Enter p Enter", "p", "P.BAS"},
        {"\"abcdefghi\" Enter", "abcdefgh", "ABCDEFGH.BAS"},
        {"\"abcdefghi\" Backspace Enter", "abcdefg", "ABCDEFG.BAS"},
        {"Backspace a Backspace b Enter", "b", "B.BAS"},
        {"Esc Tab Left Right Up Down a B Enter", "aB", "AB.BAS"},
        {"\"a b\" Enter", "a b", "A B.BAS"},
        {"\"x.\\\\*?:\" Enter", "x.\\*?:", "X.\\*?:.BAS"},
        {"C s S Enter", "CsS", "CSS.BAS"},
    };
    for (const PromptCase& prompt : cases) {
        Session session;
        session.play(std::string("S ") + prompt.keys);
        EXPECT_FALSE(session.ended()) << prompt.keys;
        EXPECT_EQ(session.state().file_name, std::string(prompt.typed) + ".bas") << prompt.keys;
        EXPECT_EQ(session.memory_files().files.count(prompt.file), 1U) << prompt.keys;
        EXPECT_EQ(session.memory_files().closes, 1) << prompt.keys;
    }
}

TEST(EditorFileNamePromptTest, ShowsItsLabelAndTheTypedCharactersOnRowOne) {
    Session session;
    session.play("S p i Idle");
    const testing::TextRow row = read_text_row(session.screen(), 1);
    EXPECT_EQ(row.text.substr(0, 27), "SAVE File name:pi      .bas");
    EXPECT_EQ(row.colours.substr(0, 27), "4444.EEEE.EEEEEFF......7777");
    EXPECT_EQ(session.screen().text_column(), 18);
    // Backspace blanks the last character and puts the position back.
    session.play("S p i Backspace Backspace Idle");
    EXPECT_EQ(read_text_row(session.screen(), 1).text.substr(14, 3), ":  ");
}

TEST(EditorFileNamePromptTest, OnlyCtrlBreakLeavesItWithoutAName) {
    Session session;
    EXPECT_EQ(session.play("S a Esc Break"), 0);
    EXPECT_TRUE(session.ended());
    EXPECT_EQ(session.memory_files().closes, 0);
    EXPECT_TRUE(session.memory_files().files.empty());
    // "*Break*" stands at the prompt's text position.
    EXPECT_EQ(read_text_row(session.screen(), 1).text.substr(14, 9), ":a*Break*");
}

TEST(SavePictureFileTest, WritesOneLineStatementPerSegmentInTableOrder) {
    SegmentTable table;
    table.segment_count = 3;
    table.seg_x1[1] = 160, table.seg_y1[1] = 100, table.seg_x2[1] = 200, table.seg_y2[1] = 150;
    table.seg_x1[2] = 5, table.seg_y1[2] = 5, table.seg_x2[2] = 5, table.seg_y2[2] = 5;
    table.seg_x1[3] = 315, table.seg_y1[3] = 195, table.seg_x2[3] = 10, table.seg_y2[3] = 95;
    table.seg_x1[4] = 99;  // beyond the count: never read
    testing::MemoryFileSystem files;
    EXPECT_TRUE(write_picture_file(files, "art.bas", table).ok);
    EXPECT_EQ(files.files.at("ART.BAS"),
              "LINE ( 160 , 100 ) - ( 200 , 150 ), 13\r\n"
              "LINE ( 5 , 5 ) - ( 5 , 5 ), 13\r\n"
              "LINE ( 315 , 195 ) - ( 10 , 95 ), 13\r\n");
    EXPECT_EQ(picture_line(5, 5, 5, 5).size(), 30U);
    EXPECT_EQ(picture_line(315, 195, 310, 190).size(), 38U);
}

TEST(EditorSaveTest, TheExampleSegmentIsSavedAndRowOneShowsSaved) {
    Session session;
    session.play("Space Right*8 Space S p i c Enter");
    EXPECT_EQ(session.memory_files().files.at("PIC.BAS"),
              "LINE ( 160 , 100 ) - ( 200 , 100 ), 13\r\n");
    const testing::TextRow row = read_text_row(session.screen(), 1);
    EXPECT_EQ(row.text, "X:  200   Y:  100           :SAVED:     ");
    EXPECT_EQ(row.colours.substr(17), "...........7AAAAA7.....");
}

TEST(EditorSaveTest, AnEmptyTableGivesAnEmptyFile) {
    Session session;
    session.play("Space Right Space C S e Enter");
    EXPECT_EQ(session.memory_files().files.at("E.BAS"), "");
}

TEST(EditorSaveTest, SavingAgainWritesTheWholeCurrentTableFromSlotOne) {
    Session session;
    session.play("Space Right Space S a Enter Space Down Space S a Enter S b Enter");
    const std::string both =
        "LINE ( 160 , 100 ) - ( 165 , 100 ), 13\r\n"
        "LINE ( 165 , 100 ) - ( 165 , 105 ), 13\r\n";
    EXPECT_EQ(session.memory_files().files.at("A.BAS"), both);
    EXPECT_EQ(session.memory_files().files.at("B.BAS"), both);
}

TEST(EditorSaveTest, AFixedStartPointSurvivesASave) {
    Session session;
    session.play("Space S k Enter");
    EXPECT_EQ(session.state().anchor_x, 160);
    EXPECT_EQ(session.screen().pixel(160, 100), 9);
    session.play("Right Space");
    EXPECT_EQ(session.state().segments.segment_count, 1);
    EXPECT_EQ(session.state().segments.seg_x2[1], 165);
}

TEST(EditorSaveTest, TheNextCursorMoveWipesTheMessage) {
    Session session;
    session.play("S k Enter Down");
    EXPECT_EQ(read_text_row(session.screen(), 1).text, "X:  160   Y:  105" + std::string(23, ' '));
}

TEST(EditorSaveTest, AFailedSaveShowsNotSavedSaysWhyAndKeepsEverything) {
    Session session;
    session.memory_files().files["P.BAS"] = "old";
    session.memory_files().fail_reason = "P.BAS: cannot write: No space left on device";
    session.play("Space Right Space Space S p Enter");
    const testing::TextRow row = read_text_row(session.screen(), 1);
    EXPECT_EQ(row.text.substr(0, 39), "X:  165   Y:  100           :NOT SAVED:");
    EXPECT_EQ(row.colours.substr(28, 11), "7CCC.CCCCC7");
    EXPECT_EQ(session.errors(),
              "linesketch: not saved: P.BAS: cannot write: No space left on device\n");
    EXPECT_EQ(session.memory_files().files.at("P.BAS"), "old");
    EXPECT_FALSE(session.ended());
    EXPECT_EQ(session.state().segments.segment_count, 1);
    EXPECT_EQ(session.state().anchor_x, 165);
    // Once the disk has room again the same picture saves.
    session.memory_files().fail_reason.clear();
    session.play("Down Space S p Enter");
    EXPECT_EQ(session.memory_files().files.at("P.BAS"),
              "LINE ( 160 , 100 ) - ( 165 , 100 ), 13\r\n"
              "LINE ( 165 , 100 ) - ( 165 , 105 ), 13\r\n");
}

// A message that follows a longer one without a wipe between them: row 1
// from column 29 on, and the grid dots of y = 5 still showing under columns
// 36 to 40 (x = 280 to 319), which hold 8 before any message reaches them.
struct MessageTailCase {
    const char* name;
    const char* first;   // played with every save failing
    const char* second;  // played with saves working again
    const char* row_from_29;
    int dots_under_columns_36_to_40;
};

TEST(EditorMessageTest, AMessageBlanksOnlyWhatALongerOneBeforeItLeft) {
    const std::vector<MessageTailCase> cases = {
        {"saved alone", "", "S x Enter", ":SAVED:", 8},
        {"saved after saved", "", "S x Enter S y Enter", ":SAVED:", 8},
        // Column 40 lay beyond ":NOT SAVED:" and keeps its dot.
        {"saved after not saved", "S n Enter", "S x Enter", ":SAVED:    ", 1},
        // A wipe or a clear ends the earlier message.
        {"saved after a wipe", "S n Enter", "Down Up S x Enter", ":SAVED:     ", 0},
        {"saved after a clear", "S n Enter", "C S x Enter", ":SAVED:", 8},
        // The segments before them wiped columns 13 to 40.
        {"full after saved", "\"  \"*100", "S x Enter Space", ":FULL: ", 0},
        {"full after not saved", "\"  \"*100 S n Enter", "Space", ":FULL:     ", 0},
    };
    for (const MessageTailCase& test : cases) {
        Session session;
        session.memory_files().fail_reason = "N.BAS: cannot write: No space left on device";
        session.play(test.first);
        session.memory_files().fail_reason.clear();
        session.play(test.second);
        const std::string expected = test.row_from_29;
        EXPECT_EQ(read_text_row(session.screen(), 1).text.substr(28, expected.size()), expected)
            << test.name;
        EXPECT_EQ(testing::count_pixels(session.screen(), 8, 280, 5, 319, 5),
                  test.dots_under_columns_36_to_40)
            << test.name;
    }
}

}  // namespace
}  // namespace linesketch
