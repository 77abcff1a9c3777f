#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "editor/colours.h"
#include "editor/editor_state.h"
#include "editor/enter_picture.h"
#include "editor/run_editor.h"
#include "editor/status_line.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/key_script.h"
#include "platform/platform.h"
#include "save/picture_file.h"
#include "save/picture_reader.h"
#include "support/memory_file_system.h"
#include "support/screen_compare.h"
#include "support/screen_text.h"
#include "support/session.h"

namespace linesketch {
namespace {

using testing::first_difference;
using testing::read_text_row;
using testing::Session;

// The editor on the in-memory platform, with the steps of key scripts queued
// for it; the program ends when the queue runs dry.
class Editor {
  public:
    Editor()
        : host_([this]() -> std::optional<ScriptStep> {
              if (next_ == steps_.size()) {
                  return std::nullopt;
              }
              return steps_[next_++];
          }),
          platform_(host_, files_, errors_) {}

    // Start-up with the picture's segments entered, as the command line opens it.
    void open(const std::vector<PictureSegment>& segments) {
        start_editor(state_, platform_);
        enter_segments(state_, platform_.screen(), segments);
    }

    // Runs passes until the script is over.
    void play(const std::string& script) {
        queue(script);
        try {
            for (;;) {
                run_pass(state_, platform_);
            }
        } catch (const ProgramExit&) {
        }
    }

    // The program's whole life with the picture opened, until the script is over.
    void run(const std::vector<PictureSegment>& opened, const std::string& script) {
        queue(script);
        try {
            run_editor(platform_, opened);
        } catch (const ProgramExit&) {
        }
    }

    Platform& platform() { return platform_; }
    Screen& screen() { return platform_.screen(); }
    EditorState& state() { return state_; }
    testing::MemoryFileSystem& files() { return files_; }

  private:
    void queue(const std::string& script) {
        std::istringstream input(script);
        KeyScriptReader reader(input);
        while (const std::optional<ScriptStep> step = reader.next()) {
            steps_.push_back(*step);
        }
        ASSERT_FALSE(reader.error().has_value()) << script;
    }

    std::vector<ScriptStep> steps_;
    std::size_t next_ = 0;
    HeadlessHost host_;
    testing::MemoryFileSystem files_;
    std::ostringstream errors_;
    Platform platform_;
    EditorState state_;
};

// The screen an opened picture must show, built from the rule alone:
// start-up, each segment's points in light blue and its line in light green
// in file order, then the cursor and the status text again.
Screen screen_by_rule(const std::vector<PictureSegment>& segments) {
    Editor editor;
    start_editor(editor.state(), editor.platform());
    Screen& screen = editor.screen();
    for (const PictureSegment& s : segments) {
        screen.plot_point(static_cast<float>(s.x1), static_cast<float>(s.y1), 9);
        screen.plot_point(static_cast<float>(s.x2), static_cast<float>(s.y2), 9);
        screen.plot_line(static_cast<float>(s.x1), static_cast<float>(s.y1),
                         static_cast<float>(s.x2), static_cast<float>(s.y2), 10);
    }
    screen.plot_point(160, 100, 12);
    show_status(editor.state(), screen);
    return screen;
}

// A random drawing session: cursor runs, spaces, now and then a clear.
std::string random_drawing(std::mt19937& random) {
    static const char* const arrows[] = {"Left", "Right", "Up", "Down"};
    std::string script;
    const unsigned steps = random() % 400;
    for (unsigned i = 0; i < steps; ++i) {
        const unsigned choice = random() % 100;
        if (choice < 45) {
            script += " Space";
        } else if (choice < 99) {
            script +=
                std::string(" ") + arrows[random() % 4] + "*" + std::to_string(1 + random() % 40);
        } else {
            script += " C";
        }
    }
    return script;
}

TEST(SavePictureRoundTripTest, AnOpenedPictureSavesTheSameBytesAndShowsWhatTheRuleDraws) {
    int segments_seen = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        Session drawn;
        drawn.play(random_drawing(random) + " S a Enter");
        const std::string saved = drawn.memory_files().files.at("A.BAS");

        const PictureReadResult read = read_picture(saved);
        ASSERT_TRUE(read.ok()) << "seed " << seed << ": " << read.error->text();
        EXPECT_FALSE(read.other_colour) << "seed " << seed;
        ASSERT_EQ(read.segments, table_segments(drawn.state().segments)) << "seed " << seed;
        segments_seen += static_cast<int>(read.segments.size());

        Editor opened;
        opened.open(read.segments);
        EXPECT_EQ(first_difference(opened.screen(), screen_by_rule(read.segments)), "")
            << "seed " << seed;
        EXPECT_EQ(opened.state().segments.segment_count, static_cast<float>(read.segments.size()));
        EXPECT_EQ(opened.state().anchored, 0);
        EXPECT_EQ(opened.state().anchor_x, -1);
        EXPECT_EQ(opened.state().message_end, 0);

        opened.play("S a Enter");
        EXPECT_EQ(opened.files().files.at("A.BAS"), saved) << "seed " << seed;
        // The next segment drawn goes after the opened ones, unless the table is full.
        if (read.segments.size() < 100) {
            opened.play("Space Right Space S b Enter");
            EXPECT_EQ(opened.files().files.at("B.BAS"),
                      saved + picture_line(160, 100, 165, 100) + "\r\n")
                << "seed " << seed;
        }
    }
    // The seeds draw real pictures, not a row of empty files.
    EXPECT_GT(segments_seen, 400);
}

TEST(SavePictureRoundTripTest, WriteThenReadGivesTheSegmentsBackAcrossTheWholeGrid) {
    SegmentTable table;
    std::vector<PictureSegment> all;
    std::mt19937 random(99);
    for (int i = 1; i <= 100; ++i) {
        const PictureSegment s{
            5 * static_cast<int>(1 + random() % 63), 5 * static_cast<int>(1 + random() % 39),
            5 * static_cast<int>(1 + random() % 63), 5 * static_cast<int>(1 + random() % 39)};
        all.push_back(s);
    }
    all[0] = {5, 5, 315, 195};
    all[1] = {315, 195, 5, 5};
    for (std::size_t i = 0; i < all.size(); ++i) {
        table.seg_x1[i + 1] = static_cast<float>(all[i].x1);
        table.seg_y1[i + 1] = static_cast<float>(all[i].y1);
        table.seg_x2[i + 1] = static_cast<float>(all[i].x2);
        table.seg_y2[i + 1] = static_cast<float>(all[i].y2);
    }
    table.segment_count = 100;
    testing::MemoryFileSystem files;
    ASSERT_TRUE(write_picture_file(files, "grid.bas", table).ok);
    const PictureReadResult read = read_picture(files.files.at("GRID.BAS"));
    ASSERT_TRUE(read.ok()) << read.error->text();
    EXPECT_EQ(read.segments, all);
}

TEST(EditorPictureOpenTest, SegmentsLieUnderTheCursorAndTheStatusTextAndNothingIsAnchored) {
    const std::vector<PictureSegment> segments = {
        {5, 5, 315, 5},        // along the top grid row, under the status text
        {100, 100, 200, 100},  // through the cursor
        {5, 195, 5, 195},      // a single point
    };
    Editor editor;
    editor.open(segments);
    const Screen& screen = editor.screen();
    EXPECT_EQ(screen.pixel(160, 100), 12);
    // As after a completing space, the line covers its own end points.
    EXPECT_EQ(screen.pixel(100, 100), 10);
    EXPECT_EQ(screen.pixel(150, 100), 10);
    EXPECT_EQ(screen.pixel(200, 100), 10);
    EXPECT_EQ(screen.pixel(205, 100), 8);
    EXPECT_EQ(screen.pixel(5, 195), 10);
    EXPECT_EQ(screen.pixel(300, 5), 10);
    EXPECT_EQ(screen.pixel(315, 5), 10);
    const testing::TextRow row = read_text_row(screen, 1);
    EXPECT_EQ(row.text.substr(0, 22), "X:  160   Y:  100     ");
    EXPECT_EQ(row.colours.substr(0, 22), "EE..EEE...BB..BBB.....");
    EXPECT_EQ(editor.state().segments.segment_count, 3);
    EXPECT_EQ(editor.state().segments.seg_x2[1], 315);
    EXPECT_EQ(editor.state().segments.seg_x1[3], 5);
    EXPECT_EQ(editor.state().anchored, 0);
    EXPECT_EQ(editor.state().anchor_x, -1);
    // The first space after opening fixes a start point, as after start-up.
    editor.play("Space");
    EXPECT_EQ(editor.state().anchored, 1);
    EXPECT_EQ(editor.state().anchor_x, 160);
    EXPECT_EQ(editor.state().segments.segment_count, 3);
}

TEST(EditorPictureOpenTest, RunEditorWithAPictureEntersItBeforeTheFirstPass) {
    const std::vector<PictureSegment> segments = {{160, 100, 200, 150}, {5, 5, 10, 10}};
    Editor editor;
    editor.run(segments, "S p Enter");
    EXPECT_EQ(editor.files().files.at("P.BAS"),
              "LINE ( 160 , 100 ) - ( 200 , 150 ), 13\r\n"
              "LINE ( 5 , 5 ) - ( 10 , 10 ), 13\r\n");
}

std::vector<PictureSegment> hundred_segments() {
    std::vector<PictureSegment> segments;
    segments.reserve(100);
    for (int i = 0; i < 100; ++i) {
        segments.push_back({5 + 5 * (i % 60), 10 + 5 * (i / 60), 300, 190});
    }
    return segments;
}

TEST(EditorPictureOpenTest, AHundredSegmentsOpenFullAndASpaceThenShowsFull) {
    std::string file;
    for (const PictureSegment& s : hundred_segments()) {
        file += picture_line(static_cast<float>(s.x1), static_cast<float>(s.y1),
                             static_cast<float>(s.x2), static_cast<float>(s.y2)) +
                "\r\n";
    }
    const PictureReadResult read = read_picture(file);
    ASSERT_TRUE(read.ok()) << read.error->text();
    ASSERT_EQ(read.segments.size(), 100U);

    Editor editor;
    editor.open(read.segments);
    EXPECT_EQ(editor.state().segments.segment_count, 100);
    editor.play("Space");
    const testing::TextRow row = read_text_row(editor.screen(), 1);
    // Beyond the closing colon the grid dot of (275, 5) still shows.
    EXPECT_EQ(row.text.substr(0, 34), "X:  160   Y:  100           :FULL:");
    EXPECT_EQ(row.colours.substr(28, 6), "7CCCC7");
    EXPECT_EQ(editor.state().anchored, 0);
    EXPECT_EQ(editor.state().anchor_x, -1);
    editor.play("Right Space S f Enter");
    EXPECT_EQ(editor.state().segments.segment_count, 100);
    EXPECT_EQ(editor.files().files.at("F.BAS"), file);
}

TEST(EditorPictureOpenTest, NinetyNineSegmentsLeaveRoomForOneMore) {
    std::vector<PictureSegment> segments = hundred_segments();
    segments.pop_back();
    Editor editor;
    editor.open(segments);
    editor.play("Space Right Space Space");
    EXPECT_EQ(editor.state().segments.segment_count, 100);
    EXPECT_EQ(editor.state().segments.seg_x2[100], 165);
    EXPECT_EQ(read_text_row(editor.screen(), 1).text.substr(28, 6), ":FULL:");
}

struct GoodCase {
    const char* what;
    std::string text;
    bool other_colour;
};

TEST(SavePictureReaderTest, HandWrittenVariantsReadToTheSameSegments) {
    const std::vector<PictureSegment> expected = {
        {160, 100, 200, 150}, {5, 5, 315, 195}, {10, 195, 10, 195}};
    std::string padded_to_limit = "LINE (160,100)-(200,150),13";
    padded_to_limit.resize(1000, ' ');
    const std::vector<GoodCase> cases = {
        {"as saved",
         "LINE ( 160 , 100 ) - ( 200 , 150 ), 13\r\nLINE ( 5 , 5 ) - ( 315 , 195 ), 13\r\n"
         "LINE ( 10 , 195 ) - ( 10 , 195 ), 13\r\n",
         false},
        {"LF only",
         "LINE (160, 100) - (200, 150), 13\nLINE (5, 5) - (315, 195), 13\n"
         "LINE (10, 195) - (10, 195), 13\n",
         false},
        {"no final line end",
         "LINE (160, 100) - (200, 150), 13\r\nLINE (5, 5) - (315, 195), 13\r\n"
         "LINE (10, 195) - (10, 195), 13",
         false},
        {"no spaces",
         "LINE(160,100)-(200,150),13\nLINE(5,5)-(315,195),13\nLINE(10,195)-(10,195),13\n", false},
        {"tabs",
         "LINE\t(\t160\t,\t100\t)\t-\t(\t200\t,\t150\t)\t,\t13\n"
         "LINE\t(5,5)-(315,195),13\nLINE (10,\t195) -\t(10, 195),13\n",
         false},
        {"many spaces and indentation",
         "   LINE   (  160  ,  100  )   -   (  200  ,  150  )  ,   13\n"
         "\t LINE (5, 5) - (315, 195), 13\n  LINE (10, 195) - (10, 195), 13\n",
         false},
        {"keyword in any case",
         "line (160, 100) - (200, 150), 13\nLine (5, 5) - (315, 195), 13\n"
         "lInE (10, 195) - (10, 195), 13\n",
         false},
        {"no colour",
         "LINE (160, 100) - (200, 150)\nLINE (5, 5) - (315, 195), 13\nLINE (10,195)-(10,195)",
         false},
        {"another colour",
         "LINE (160, 100) - (200, 150), 13\nLINE (5, 5) - (315, 195), 4\n"
         "LINE (10, 195) - (10, 195), 13\n",
         true},
        {"colour 0 and 255",
         "LINE (160, 100) - (200, 150), 0\nLINE (5, 5) - (315, 195), 255\n"
         "LINE (10, 195) - (10, 195)\n",
         true},
        {"blank lines anywhere",
         "\r\n\nLINE (160, 100) - (200, 150), 13\r\n   \r\n\t\n"
         "LINE (5, 5) - (315, 195), 13\n\nLINE (10, 195) - (10, 195), 13\n\n \t \r\n",
         false},
        {"trailing spaces and tabs",
         "LINE (160, 100) - (200, 150), 13   \r\nLINE (5, 5) - (315, 195), 13\t\t\n"
         "LINE (10, 195) - (10, 195) \t ",
         false},
        {"leading zeros",
         "LINE (0160, 00100) - (200, 150), 013\nLINE (005, 5) - (315, 195)\n"
         "LINE (10, 195) - (00010, 195), 0013\n",
         false},
        {"CR LF and LF mixed",
         "LINE (160, 100) - (200, 150), 13\nLINE (5, 5) - (315, 195), 13\r\n"
         "LINE (10, 195) - (10, 195), 13\n",
         false},
        {"byte order mark",
         "\xEF\xBB\xBFLINE (160, 100) - (200, 150), 13\r\nLINE (5, 5) - (315, 195), 13\r\n"
         "LINE (10, 195) - (10, 195), 13\r\n",
         false},
        {"a line of exactly 1000 characters",
         padded_to_limit + "\r\nLINE (5, 5) - (315, 195), 13\nLINE (10, 195) - (10, 195), 13\n",
         false},
    };
    for (const GoodCase& c : cases) {
        const PictureReadResult read = read_picture(c.text);
        ASSERT_TRUE(read.ok()) << c.what << ": " << read.error->text();
        EXPECT_EQ(read.segments, expected) << c.what;
        EXPECT_EQ(read.other_colour, c.other_colour) << c.what;
    }
}

TEST(SavePictureReaderTest, AnEmptyOrBlankFileIsAnEmptyPicture) {
    for (const char* text : {"", "\r\n", "\n\n\n", "  \t  ", "\xEF\xBB\xBF"}) {
        const PictureReadResult read = read_picture(text);
        ASSERT_TRUE(read.ok()) << read.error->text();
        EXPECT_TRUE(read.segments.empty());
        EXPECT_FALSE(read.other_colour);
    }
}

struct BadCase {
    std::string text;
    const char* error;
};

std::string lines(int count, const std::string& line) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += line;
    }
    return text;
}

TEST(SavePictureReaderTest, RefusesTheFirstFaultWithItsLineNumber) {
    const std::string good = "LINE ( 160 , 100 ) - ( 200 , 150 ), 13\r\n";
    const std::vector<BadCase> cases = {
        {good + "PRINT \"HI\"\r\n", "2: not a LINE statement"},
        {"\n\n  \n\tLINE (5, 5) - (10, 10), 13 junk\n", "4: not a LINE statement"},
        {good + good + "LINE (7, 10) - (5, 5), 13\r\n", "3: (7, 10) is not on the 5-pixel grid"},
        {"LINE (5, 5) - (200, 152)", "1: (200, 152) is not on the 5-pixel grid"},
        {"LINE (7, 10) - (8, 9), 300", "1: (7, 10) is not on the 5-pixel grid"},
        {"LINE (007, 10) - (5, 5)", "1: (007, 10) is not on the 5-pixel grid"},
        {"LINE(99999999999999999999,5)-(5,5)",
         "1: (99999999999999999999, 5) is not on the 5-pixel grid"},
        // On the grid, but where the cursor never goes.
        {"LINE (0, 5) - (5, 5)", "1: (0, 5) is outside the cursor's range 5..315 x 5..195"},
        {"LINE (5, 0) - (5, 5)", "1: (5, 0) is outside the cursor's range 5..315 x 5..195"},
        {"LINE (0,0)-(5,5)", "1: (0, 0) is outside the cursor's range 5..315 x 5..195"},
        {"LINE (5,5)-(320,10)", "1: (320, 10) is outside the cursor's range 5..315 x 5..195"},
        {"LINE (5, 5) - (320, 100)", "1: (320, 100) is outside the cursor's range 5..315 x 5..195"},
        {"LINE (5, 5) - (315, 200)", "1: (315, 200) is outside the cursor's range 5..315 x 5..195"},
        {"LINE (5, 5) - (000, 100)", "1: (000, 100) is outside the cursor's range 5..315 x 5..195"},
        {"LINE(99999999999999999995,5)-(5,5)",
         "1: (99999999999999999995, 5) is outside the cursor's range 5..315 x 5..195"},
        // Off the grid is said first, even where the point is out of range too.
        {"LINE (5, 5) - (400, 7)", "1: (400, 7) is not on the 5-pixel grid"},
        {"LINE (5, 5) - (7, 400)", "1: (7, 400) is not on the 5-pixel grid"},
        {"LINE (0, 0) - (7, 7)", "1: (0, 0) is outside the cursor's range 5..315 x 5..195"},
        {"LINE (5, 5) - (10, 10), 256", "1: colour 256 is not 0 to 255"},
        {"LINE (5, 5) - (10, 10), 99999999999", "1: colour 99999999999 is not 0 to 255"},
        // Plain digits only: no sign, no point, no exponent.
        {"LINE (+5, 5) - (10, 10)", "1: not a LINE statement"},
        {"LINE (-5, 5) - (10, 10)", "1: not a LINE statement"},
        {"LINE (5.0, 5) - (10, 10)", "1: not a LINE statement"},
        {"LINE (5, 5.) - (10, 10)", "1: not a LINE statement"},
        {"LINE (5, 5) - (1E1, 10)", "1: not a LINE statement"},
        {"LINE (5, 5) - (10, 10), -1", "1: not a LINE statement"},
        {"LINE (5, 5) - (10, 10), 13.0", "1: not a LINE statement"},
        {"LINE (5, 5) - (10, 10), +13", "1: not a LINE statement"},
        {"LINE (5 0, 5) - (10, 10)", "1: not a LINE statement"},
        // Missing, doubled or foreign tokens.
        {"LINE (5, 5) - (10, 10),", "1: not a LINE statement"},
        {"LINE (5, 5) - (10, 10), 13, 4", "1: not a LINE statement"},
        {"LINE (5, 5) - (10, 10) 13", "1: not a LINE statement"},
        {"LINE (5, 5) (10, 10)", "1: not a LINE statement"},
        {"LINE (5, 5)", "1: not a LINE statement"},
        {"LINE (, 5) - (10, 10)", "1: not a LINE statement"},
        {"LINE 5, 5 - 10, 10", "1: not a LINE statement"},
        {"LINES (5, 5) - (10, 10)", "1: not a LINE statement"},
        {"LIN E (5, 5) - (10, 10)", "1: not a LINE statement"},
        {"LINE", "1: not a LINE statement"},
        {"10 LINE (5, 5) - (10, 10)", "1: not a LINE statement"},
        {"LINE (5, 5) - (10, 10) ' a comment", "1: not a LINE statement"},
        {"LINE (5, 5) - (10, 10), 13\rLINE (5, 5) - (10, 10), 13", "1: not a LINE statement"},
        {"LINE (5, 5) - (10, 10), 13\r\r\n", "1: not a LINE statement"},
        {"LINE\v(5, 5) - (10, 10)", "1: not a LINE statement"},
        {good + "LINE (\xEF\xBC\x95, 5) - (10, 10)", "2: not a LINE statement"},
        {"\xEF\xBB\xBF\xEF\xBB\xBFLINE (5, 5) - (10, 10)", "1: not a LINE statement"},
        // Not text at all.
        {good + "LINE (5, 5)" + '\0' + " - (10, 10)\n", "2: not a text file"},
        {good + std::string(1, '\0') + "\n", "2: not a text file"},
        {good + std::string(1001, ' ') + "\r\n", "2: line longer than 1000 characters"},
        {good + good + std::string(5000, 'x'), "3: line longer than 1000 characters"},
        // The first fault wins.
        {good + "junk\n" + std::string(1, '\0'), "2: not a LINE statement"},
        {good + std::string(1, '\0') + "\njunk\n", "2: not a text file"},
        {"LINE (5, 5) - (7, 7)\nLINE (5, 5) - (10, 10), 300\n",
         "1: (7, 7) is not on the 5-pixel grid"},
        // More than a hundred statements, blank lines counted in the number.
        {lines(100, good) + good, "101: more than 100 segments"},
        {"\n" + lines(50, good) + "\n" + lines(50, good) + good + good,
         "103: more than 100 segments"},
        {lines(100, good) + "junk", "101: not a LINE statement"},
        {lines(100, good) + "LINE (7, 10) - (5, 5)", "101: (7, 10) is not on the 5-pixel grid"},
    };
    for (const BadCase& c : cases) {
        const PictureReadResult read = read_picture(c.text);
        ASSERT_FALSE(read.ok()) << c.error;
        EXPECT_EQ(read.error->text(), c.error);
        EXPECT_TRUE(read.segments.empty()) << c.error;
        EXPECT_FALSE(read.other_colour) << c.error;
    }
}

TEST(SavePictureReaderTest, AHundredStatementsAmongManyBlankLinesAreRead) {
    const std::string good = "LINE (5, 5) - (10, 10), 13\n";
    std::string text;
    for (int i = 0; i < 100; ++i) {
        text += std::string(1000, '\n') + good;
    }
    const PictureReadResult read = read_picture(text);
    ASSERT_TRUE(read.ok()) << read.error->text();
    EXPECT_EQ(read.segments.size(), 100U);
    const PictureReadResult more = read_picture(text + "\n\n" + good);
    ASSERT_FALSE(more.ok());
    EXPECT_EQ(more.error->text(), std::to_string(100 * 1001 + 3) + ": more than 100 segments");
}

}  // namespace
}  // namespace linesketch
