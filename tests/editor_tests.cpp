/*
 * Plays scripted keys into the editor and checks what they leave in the screen's pixels, the
 * editor state and the in-memory files. A Session keeps its state between play calls, so a test
 * can play some keys, look, and play more from the same point. Where no fixed value would do, a
 * result is compared with a second Session or with a Screen painted by hand. The keyboard queue
 * and the ending of the program are tested below that level, directly on Keyboard and Platform.
 * Pixel checks use colour numbers, text checks use characters counted from 0, and stored segments
 * are counted from 1.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "editor/colours.h"
#include "editor/editor_state.h"
#include "platform/number_text.h"
#include "support/memory_file_system.h"
#include "support/screen_text.h"
#include "support/session.h"

namespace linesketch {
namespace {

using testing::count_pixels;
using testing::read_text_row;
using testing::Session;

// The X and Y numbers come with a blank on either side, which is why two blanks follow "X:" and
// three stand before "Y:". The string is 22 characters long, as is the colour string below it.
constexpr const char* home_status = "X:  160   Y:  100     ";
// One character per text cell: the hex digit of its colour, or a dot for a blank cell. E is 14,
// yellow, for the X part, and B is 11, light cyan, for the Y part.
constexpr const char* home_status_colours = "EE..EEE...BB..BBB.....";

TEST(EditorStartUpTest, ShowsRulersGridCursorAndStatusText) {
    Session session;
    const Screen& screen = session.screen();
    // Bottom ruler: 64 yellow dots on the last pixel row.
    EXPECT_EQ(count_pixels(screen, 14, 0, 199, 319, 199), 64);
    // x = 0, 5, ... 315 makes 64 dots, the whole count checked above, so no yellow dot can stand
    // anywhere else on that row.
    for (int x = 0; x <= 315; x += 5) {
        EXPECT_EQ(screen.pixel(x, 199), 14) << x;
    }
    // Left ruler: 40 light-cyan dots, of which (0, 0) and (0, 5) lie under the text.
    EXPECT_EQ(count_pixels(screen, 11, 0, 8, 0, 199), 38);
    // Both ruler dots read black because writing a text cell also paints its background.
    EXPECT_EQ(screen.pixel(0, 0), 0);
    EXPECT_EQ(screen.pixel(0, 5), 0);
    // Grid: 39 rows of 63 dark-grey dots; the status text hides the 36 dots of
    // y = 5 that lie under columns 1 to 23, and the cursor covers one more.
    EXPECT_EQ(count_pixels(screen, 8), 39 * 63 - 36 - 1);
    // 23 columns of 8 pixels cover x = 0 to 183, and so the dots at x = 5 to 180: 36 of the 63 in
    // this row.
    EXPECT_EQ(count_pixels(screen, 8, 0, 5, 183, 5), 0);
    // The dots at x = 185 to 315 are left, which is 63 - 36 = 27.
    EXPECT_EQ(count_pixels(screen, 8, 184, 5, 319, 5), 27);
    EXPECT_EQ(screen.pixel(160, 100), 12);
    // The count starts at y = 8, below the text row, and proves that the cursor is a single pixel.
    EXPECT_EQ(count_pixels(screen, 12, 0, 8, 319, 199), 1);

    const testing::TextRow row = read_text_row(screen, 1);
    EXPECT_EQ(row.text.substr(0, 23), std::string(home_status) + " ");
    EXPECT_EQ(row.colours.substr(0, 22), home_status_colours);
}

TEST(EditorStartUpTest, APassWithNoKeyChangesNothing) {
    Session session;
    // One idle pass comes before the baseline, so the five later passes are compared with a
    // settled screen. The revision is compared too, because pixels alone cannot tell a repaint in
    // the same colours from no repaint.
    session.play("Idle");
    const Screen::Pixels before = session.screen().pixels();
    const auto revision = session.screen().revision();
    session.play("Idle*5");
    EXPECT_EQ(session.screen().revision(), revision);
    EXPECT_EQ(session.screen().pixels(), before);
}

TEST(EditorMainLoopTest, EscEndsTheProgramAtOnceWithStatusZero) {
    Session session;
    // Right and Space after Esc must not be acted on: they would move the cursor to 170 and store
    // a segment. The start point set before Esc is still there, unfinished.
    EXPECT_EQ(session.play("Space Right Esc Right Space"), 0);
    EXPECT_TRUE(session.ended());
    EXPECT_EQ(session.state().cursor_x, 165);
    EXPECT_EQ(session.state().anchor_x, 160);
    EXPECT_EQ(session.state().segments.segment_count, 0);
}

TEST(EditorMainLoopTest, KeysThatAreNoCommandLeaveTheScreenAsItWas) {
    Session quiet;
    quiet.play("Idle");
    Session busy;
    busy.play("a x Z 7 Tab Enter Backspace ! Idle");
    EXPECT_EQ(busy.screen().pixels(), quiet.screen().pixels());
    EXPECT_EQ(busy.state().cursor_x, 160);
    // -1 stands for no start point; real ones lie on the grid, where x is at least 5.
    EXPECT_EQ(busy.state().anchor_x, -1);
}

TEST(EditorMainLoopTest, UpperAndLowerCaseCommandsActAlike) {
    for (const char* save : {"S", "s"}) {
        Session session;
        // The typed name "n" is saved as N.BAS, so the lookup needs the upper-case name with its
        // extension.
        session.play(std::string(save) + " n Enter");
        EXPECT_EQ(session.memory_files().files.count("N.BAS"), 1U) << save;
    }
    for (const char* clear : {"C", "c"}) {
        Session session;
        // A segment is stored first, since a count of 0 would otherwise prove nothing about the
        // clear.
        session.play(std::string("Space Right Space ") + clear);
        EXPECT_EQ(session.state().segments.segment_count, 0) << clear;
    }
}

TEST(PlatformKeyboardTest, KeysComeOutOncePerPollInTypingOrder) {
    Keyboard keyboard;
    keyboard.press_key("a");
    keyboard.press_key(extended_key(scan_left));
    keyboard.press_key(" ");
    EXPECT_EQ(keyboard.take_key(), "a");
    EXPECT_EQ(keyboard.take_key(), extended_key(scan_left));
    EXPECT_EQ(keyboard.take_key(), " ");
    // With three keys pressed, a fourth take returns at once without a key instead of waiting.
    EXPECT_EQ(keyboard.take_key(), "");
}

// A burst longer than the queue ever held before, taken while more keys
// come, wraps round and grows the queue without losing or reordering any.
TEST(PlatformKeyboardTest, ABurstOfKeysWhileKeysAreTakenKeepsItsOrder) {
    Keyboard keyboard;
    std::vector<KeyText> pressed;
    std::vector<KeyText> taken;
    for (int i = 0; i < 1000; ++i) {
        // Extended and plain keys are mixed, and the extended codes run from 0 up, so a key text
        // holding a zero character has to survive the queue as well.
        pressed.push_back(i % 3 == 0 ? extended_key(static_cast<char>(i % 128))
                                     : char_key(static_cast<char>('a' + i % 26)));
        keyboard.press_key(pressed.back());
        // Taken more slowly than pressed, so the queue wraps and grows.
        if (i % 3 == 0) {
            taken.push_back(keyboard.take_key());
        }
    }
    // Keys are taken at i = 0, 3, ... 999, which is 334 of them, so 666 must still be queued here.
    EXPECT_EQ(keyboard.queued_keys(), pressed.size() - taken.size());
    while (keyboard.has_keys()) {
        taken.push_back(keyboard.take_key());
    }
    EXPECT_EQ(taken, pressed);
    keyboard.press_key("x");
    keyboard.discard_keys();
    EXPECT_EQ(keyboard.take_key(), "");
}

// A script played from the start position (160, 100) and the cursor position it must end at.
struct BoundCase {
    const char* script;
    float x;
    float y;
};

TEST(EditorCursorTest, ArrowsMoveFivePixelsAndStopAtTheGridBounds) {
    const std::vector<BoundCase> cases = {
        {"Left*31", 5, 100},    {"Left*40", 5, 100},   {"Right*31", 315, 100},
        {"Right*50", 315, 100}, {"Up*19", 160, 5},     {"Up*30", 160, 5},
        {"Down*19", 160, 195},  {"Down*30", 160, 195}, {"Left Up Right*2 Down*3", 165, 110},
    };
    // 31 steps left reach the bound exactly, 160 - 31 * 5 = 5, and 40 steps must stop there too.
    // The last case mixes directions: x = 160 - 5 + 10 = 165 and y = 100 - 5 + 15 = 110.
    for (const BoundCase& bound : cases) {
        Session session;
        session.play(bound.script);
        EXPECT_EQ(session.state().cursor_x, bound.x) << bound.script;
        EXPECT_EQ(session.state().cursor_y, bound.y) << bound.script;
        // The left ruler is never touched: x = 0 holds only its own dots.
        EXPECT_EQ(count_pixels(session.screen(), 11, 0, 8, 0, 199), 38) << bound.script;
    }
}

TEST(EditorCursorTest, AnArrowAtTheBoundCausesNoRepaint) {
    Session session;
    // The cursor is put on the left bound before the save, so that the message is the last thing
    // written before the Left under test.
    session.play("Left*31 S m Enter");
    const auto revision = session.screen().revision();
    session.play("Left");
    // The save message would have been wiped by a repaint.
    EXPECT_EQ(read_text_row(session.screen(), 1).text.substr(28, 7), ":SAVED:");
    EXPECT_EQ(session.screen().revision(), revision);
}

TEST(EditorCursorTest, MovingRepaintsTheLeftPixelGridGreyAndFollowsInTheStatusText) {
    Session session;
    session.play("Right Down");
    const Screen& screen = session.screen();
    // The start position and the corner passed at (165, 100) both turn dark grey; only the newest
    // position keeps the cursor colour.
    EXPECT_EQ(screen.pixel(160, 100), 8);
    EXPECT_EQ(screen.pixel(165, 100), 8);
    EXPECT_EQ(screen.pixel(165, 105), 12);
    EXPECT_EQ(read_text_row(screen, 1).text.substr(0, 22), "X:  165   Y:  105     ");
}

TEST(EditorCursorTest, AShorterNumberLeavesNoStaleDigit) {
    Session session;
    // 160 - 30 * 5 = 10. With one digit fewer in X, the whole Y part moves one column left, so the
    // old last digit of Y has to be blanked as well.
    session.play("Left*30");
    EXPECT_EQ(read_text_row(session.screen(), 1).text.substr(0, 22), "X:  10   Y:  100      ");
    session.play("Left");
    EXPECT_EQ(read_text_row(session.screen(), 1).text.substr(0, 22), "X:  5   Y:  100       ");
    EXPECT_EQ(read_text_row(session.screen(), 1).colours.substr(0, 22), "EE..E...BB..BBB.......");
}

TEST(EditorCursorTest, WhileAStartPointIsFixedTheCursorIsLightBlueAndTheStartPointStays) {
    Session session;
    session.play("Space");
    EXPECT_EQ(session.screen().pixel(160, 100), 9);
    session.play("Right*2 Down");
    EXPECT_EQ(session.screen().pixel(170, 105), 9);
    EXPECT_EQ(session.screen().pixel(160, 100), 9);
    // The cell passed on the way goes grey, while the start point at (160, 100) keeps its light
    // blue although the cursor left it too.
    EXPECT_EQ(session.screen().pixel(165, 100), 8);
}

TEST(EditorCursorTest, OnTheTopGridRowTheCursorHidesUnderTheTextButStillWorks) {
    Session session;
    session.play("Up*19");
    EXPECT_EQ(session.state().cursor_y, 5);
    // y = 5 lies inside the text row, pixel rows 0 to 7, so the blank cell over x = 160 shows
    // black instead of the cursor.
    EXPECT_EQ(session.screen().pixel(160, 5), 0);
    session.play("Space Down*2 Space");
    EXPECT_EQ(session.state().segments.segment_count, 1);
    EXPECT_EQ(session.state().segments.seg_y1[1], 5);
    // The segment runs from (160, 5) to (160, 15), and y = 8 is its first pixel below the text
    // row.
    EXPECT_EQ(session.screen().pixel(160, 8), 10);
}

TEST(EditorCursorTest, PacingUnderTheTextForLongLeavesWhatAShortPacingLeaves) {
    // Each step plots into cells that the status text and the wipe then write
    // again; a thousand steps must paint just what a few do.
    const std::vector<int> step_pairs = {2, 1000};
    std::vector<Screen::Pixels> screens;
    for (const int pairs : step_pairs) {
        Session session;
        session.play("Up*19");
        // A pair of steps returns to where it began, so both runs end at (165, 5) and differ only
        // in how often the cells were painted.
        for (int i = 0; i < pairs; ++i) {
            session.play("Left Right");
        }
        session.play("Right");
        screens.push_back(session.screen().pixels());
    }
    EXPECT_EQ(screens[0], screens[1]);
}

// Row 1 as a screen that was only ever given the status text of (x, y),
// after a wipe: the status text, then blank cells to column 40.
Screen status_row_alone(float x, float y) {
    Screen screen;
    screen.locate(1, 1);
    screen.set_text_color(colour_yellow);
    screen.write_text("X: " + number_text(x), false);
    screen.set_text_color(colour_light_cyan);
    screen.write_text("  Y: " + number_text(y), false);
    // 40 blanks are more than the row has left after the status text, so they reach its end
    // however short the numbers are. The caller compares pixel rows 0 to 7 only.
    screen.write_text(std::string(40, ' '), false);
    return screen;
}

TEST(EditorCursorTest, AfterAnyCursorStepRowOneShowsTheStatusTextAndNothingElse) {
    // Whatever stood on row 1 before, and however much of the status text
    // changes with the step, the pixels of row 1 must be those of the status
    // text alone, as if painted from scratch.
    const std::vector<const char*> scripts = {
        "Right",
        "Right Down Left Up Right*3 Down*2",
        "S m Enter Right",
        "S m Enter S n Enter Up",
        "Space Right Space Right",
        "Left*31 Right Right Left Up*19 Down Up Down*38 Up",
        "Up*19 Left*10 Right*3 Down",
        "\"  \"*100 Space Right Space Space Down Space Left",
        "Space Right*4 Space S q Enter C Right",
        "Right*31 Left Down*19 Up Left*62 Right",
    };
    for (const char* script : scripts) {
        Session session;
        session.play(script);
        const float x = session.state().cursor_x;
        const float y = session.state().cursor_y;
        const Screen expected = status_row_alone(x, y);
        for (int py = 0; py < 8; ++py) {
            for (int px = 0; px < Screen::width; ++px) {
                // The cursor itself may stand on row 1.
                if (px == static_cast<int>(x) && py == static_cast<int>(y)) {
                    continue;
                }
                // The first wrong pixel ends the test, which avoids up to 2560 failures for one
                // script.
                ASSERT_EQ(session.screen().pixel(px, py), expected.pixel(px, py))
                    << script << " at (" << px << ", " << py << ")";
            }
        }
    }
}

TEST(EditorCursorTest, CrossingAStoredSegmentLeavesDarkGreyWhereItPassed) {
    Session session;
    // The segment runs from x = 160 to 180. The cursor then goes back to 170, down, up across the
    // line again and on to (170, 95). Only the single pixels it stood on turn grey; the line is
    // not drawn again.
    session.play("Space Right*4 Space Left*2 Down Up Up");
    const Screen& screen = session.screen();
    EXPECT_EQ(screen.pixel(170, 100), 8);
    EXPECT_EQ(screen.pixel(165, 100), 10);
    EXPECT_EQ(screen.pixel(171, 100), 10);
    EXPECT_EQ(screen.pixel(170, 95), 12);
}

TEST(EditorSegmentTest, TwoSpacesMarkStartAndEndAndStoreTheSegmentInOrder) {
    Session session;
    // The start is (160 + 10, 100 + 5) = (170, 105) and the end is (170 - 30, 105 - 20) = (140,
    // 85). The segment is stored in the order entered, not sorted by x.
    session.play("Right*2 Down Space Left*6 Up*4 Space");
    const EditorState& state = session.state();
    EXPECT_EQ(state.segments.segment_count, 1);
    EXPECT_EQ(state.segments.seg_x1[1], 170);
    EXPECT_EQ(state.segments.seg_y1[1], 105);
    EXPECT_EQ(state.segments.seg_x2[1], 140);
    EXPECT_EQ(state.segments.seg_y2[1], 85);
    EXPECT_EQ(state.anchored, 0);
    EXPECT_EQ(state.anchor_x, -1);
    EXPECT_EQ(state.end_x, -1);
    const Screen& screen = session.screen();
    // The end point shows the light-red cursor, the start point is covered by the line.
    EXPECT_EQ(screen.pixel(140, 85), 12);
    EXPECT_EQ(screen.pixel(170, 105), 10);
    // The line spans 31 columns, x = 140 to 170, with one pixel in each; the cursor covers the one
    // at the end point.
    EXPECT_EQ(count_pixels(screen, 10), 30);
    session.play("Right");
    // Once the cursor leaves, the end point turns grid grey, not back to the line's colour.
    EXPECT_EQ(screen.pixel(140, 85), 8);
}

TEST(EditorSegmentTest, ASpaceTwiceInPlaceStoresAZeroLengthSegment) {
    Session session;
    session.play("Space Space");
    EXPECT_EQ(session.state().segments.segment_count, 1);
    EXPECT_EQ(session.state().segments.seg_x1[1], session.state().segments.seg_x2[1]);
    EXPECT_EQ(session.screen().pixel(160, 100), 12);
    // The line is one pixel long and the cursor stands on it, so none of its green shows.
    EXPECT_EQ(count_pixels(session.screen(), 10), 0);
}

TEST(EditorSegmentTest, TheSameSegmentEnteredTwiceIsStoredTwice) {
    Session session;
    session.play("Space Right Space Left Space Right Space");
    EXPECT_EQ(session.state().segments.segment_count, 2);
    EXPECT_EQ(session.state().segments.seg_x2[2], 165);
    EXPECT_EQ(session.state().segments.seg_x1[2], 160);
}

TEST(EditorSegmentTest, CompletingASegmentWipesTheMessageArea) {
    Session session;
    session.play("Space S a Enter");
    EXPECT_EQ(read_text_row(session.screen(), 1).text.substr(28, 7), ":SAVED:");
    session.play("Space");
    // Columns 13 to 40 come out blank. That takes in the Y number at columns 15 to 17 as well as
    // the message from column 29.
    EXPECT_EQ(read_text_row(session.screen(), 1).text.substr(12), std::string(28, ' '));
}

TEST(EditorSegmentTest, TheHundredthSegmentIsStoredAndA101stStartIsRefusedWithFull) {
    Session session;
    // The quoted pair of blanks is two Space keys, start and end in one place, so this stores 100
    // segments of zero length at (160, 100).
    session.play("\"  \"*100");
    EXPECT_EQ(session.state().segments.segment_count, 100);
    // Neither Space may set a start point. If the first did, the second would complete a segment
    // from 165 to 170.
    session.play("Right Space Right Space");
    const EditorState& state = session.state();
    EXPECT_EQ(state.segments.segment_count, 100);
    EXPECT_EQ(state.anchored, 0);
    EXPECT_EQ(state.anchor_x, -1);
    const Screen& screen = session.screen();
    // A start point would have stayed light blue here; grey shows that the refused Space left no
    // mark.
    EXPECT_EQ(screen.pixel(165, 100), 8);
    EXPECT_EQ(screen.pixel(170, 100), 12);
    const testing::TextRow row = read_text_row(screen, 1);
    EXPECT_EQ(row.text.substr(0, 35), "X:  170   Y:  100           :FULL: ");
    // The colons are in colour 7 and the word between them in C, which is 12.
    EXPECT_EQ(row.colours.substr(28, 6), "7CCCC7");
    // Saving, clearing and Esc still work as usual.
    session.play("S f Enter");
    // The exact size shows that the file holds one line for each segment and nothing more. A
    // missing file would give an empty entry here, and the check would fail.
    EXPECT_EQ(session.memory_files().files["F.BAS"].size(),
              100 * std::string("LINE ( 160 , 100 ) - ( 160 , 100 ), 13\r\n").size());
    session.play("C Space Right Space");
    EXPECT_EQ(session.state().segments.segment_count, 1);
    EXPECT_EQ(session.play("Esc"), 0);
}

// A file being written when the program ends (a break or a signal between
// two of its lines) is not stored: half a picture never replaces a whole one.
TEST(PlatformEndingTest, AnEndingLeavesAFileThatIsStillOpenUnwritten) {
    for (const bool by_break : {false, true}) {
        testing::MemoryFileSystem files;
        files.files["PIC.BAS"] = "LINE ( 5 , 5 ) - ( 10 , 10 ), 13\r\n";
        // The host's script has no steps at all, so the ending comes only from the calls below.
        HeadlessHost host([]() -> std::optional<ScriptStep> { return std::nullopt; });
        std::ostringstream errors;
        Platform platform(host, files, errors);
        files.open_output_file("pic.bas");
        // The text stops in the middle of a line and the file is never closed, which is the state
        // an interrupted save leaves behind.
        files.write_file_text("LINE ( 160 , 100 ) - ", false);
        if (by_break) {
            platform.keyboard().press_break();
            // A break takes effect at the next poll, not when it is pressed; the other branch ends
            // the program directly.
            EXPECT_THROW(platform.poll_key(), ProgramExit);
        } else {
            EXPECT_THROW(platform.end_program(), ProgramExit);
        }
        EXPECT_EQ(files.closes, 0) << by_break;
        EXPECT_EQ(files.files["PIC.BAS"], "LINE ( 5 , 5 ) - ( 10 , 10 ), 13\r\n") << by_break;
    }
}

TEST(EditorClearTest, ReturnsExactlyTheStartUpScreenAndDropsAStartPoint) {
    Session fresh;
    fresh.play("Idle");
    Session session;
    // When the clear comes, there is a stored segment, a moved cursor, a save behind it and a
    // second start point still waiting for its end.
    session.play("Space Right*3 Space Down*7 S x Enter Up Space Left*9");
    session.play("c");
    EXPECT_EQ(session.screen().pixels(), fresh.screen().pixels());
    const EditorState& state = session.state();
    EXPECT_EQ(state.segments.segment_count, 0);
    EXPECT_EQ(state.anchored, 0);
    EXPECT_EQ(state.anchor_x, -1);
    EXPECT_EQ(state.cursor_x, 160);
    // The remembered previous position has to go home along with the cursor.
    EXPECT_EQ(state.prev_y, 100);
    session.play("Space");
    EXPECT_EQ(session.state().anchor_x, 160);
}

TEST(EditorClearTest, AfterAClearAHundredMoreSegmentsFit) {
    Session session;
    session.play("\"  \"*100 C Right \"  \"*100");
    EXPECT_EQ(session.state().segments.segment_count, 100);
    // Slot 100 held 160 before the clear. If the count had not gone back to 0, the new segments
    // would have been refused and the old value would still be here.
    EXPECT_EQ(session.state().segments.seg_x1[100], 165);
}

}  // namespace
}  // namespace linesketch
