#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "editor/enter_picture.h"
#include "editor/host_actions.h"
#include "editor/run_editor.h"
#include "hosts/headless/headless_host.h"
#include "platform/platform.h"
#include "support/memory_file_system.h"
#include "support/named_case.h"
#include "support/screen_compare.h"
#include "support/screen_text.h"
#include "support/session.h"

namespace linesketch {
namespace {

using testing::first_difference;
using testing::PrintTo;
using testing::Session;
using testing::table_screen_by_rule;

std::vector<PictureSegment> table_of(const Session& session) {
    return table_segments(session.state().segments);
}

// The screen of the program started with these segments opened.
Screen opened_screen(const std::vector<PictureSegment>& segments) {
    // The host's script ends at once, so no key has a part in this screen: it comes from
    // start_editor and then enter_segments alone.
    HeadlessHost host([]() -> std::optional<ScriptStep> { return std::nullopt; });
    testing::MemoryFileSystem files;
    std::ostringstream errors;
    Platform platform(host, files, errors);
    EditorState state;
    start_editor(state, platform);
    enter_segments(state, platform.screen(), segments);
    return platform.screen();
}

// The script runs in a new session. anchored is true when it must end with a start point that has
// no segment drawn from it yet.
struct HistoryCase {
    const char* name;
    const char* script;
    std::vector<PictureSegment> table;
    bool anchored;
};

class EditorUndoRedoTest : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(EditorUndoRedoTest, LeavesTheTableAndStartPointOfTheHistory) {
    Session session;
    ASSERT_EQ(session.play(GetParam().script), -1);
    EXPECT_EQ(table_of(session), GetParam().table);
    EXPECT_EQ(session.state().anchored, GetParam().anchored ? 1 : 0);
    EXPECT_EQ(session.state().anchor_x == -1, !GetParam().anchored);
}

const std::vector<PictureSegment> one = {{160, 100, 170, 100}};
const std::vector<PictureSegment> two = {{160, 100, 170, 100}, {170, 100, 170, 110}};

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorUndoRedoTest,
    ::testing::Values(
        HistoryCase{"nothing_to_undo", "Undo Redo", {}, false},
        HistoryCase{"undo_removes_the_last_segment", "Space Right*2 Space Space Down*2 Space Undo",
                    one, false},
        HistoryCase{
            "twice_removes_two", "Space Right*2 Space Space Down*2 Space Undo Undo", {}, false},
        HistoryCase{"a_start_point_is_let_go_first", "Space Right*2 Space Space Undo", one, false},
        HistoryCase{"then_the_segment_before_it", "Space Right*2 Space Space Undo Undo", {}, false},
        HistoryCase{"redo_puts_the_segment_back", "Space Right*2 Space Undo Redo", one, false},
        HistoryCase{"redo_fixes_the_start_point_again", "Space Undo Redo", {}, true},
        HistoryCase{"redo_in_the_order_undone",
                    "Space Right*2 Space Space Down*2 Space Space Undo*3 Redo*2", two, false},
        HistoryCase{"a_clear_comes_undone_whole", "Space Right*2 Space Space Down*2 Space C Undo",
                    two, false},
        HistoryCase{
            "and_redone_whole", "Space Right*2 Space Space Down*2 Space C Undo Redo", {}, false},
        HistoryCase{"a_new_segment_ends_redo",
                    "Space Right*2 Space Space Down*2 Space Undo Up*2 Space Space Redo",
                    {{160, 100, 170, 100}, {170, 100, 170, 100}},
                    false},
        HistoryCase{"a_new_start_point_ends_redo", "Space Right*2 Space Undo Space Redo", {}, true},
        HistoryCase{"saves_are_not_steps", "Space Right*2 Space S A Enter Undo", {}, false},
        HistoryCase{"undo_in_the_prompt_does_nothing", "Space Right*2 Space S Undo A Enter", one,
                    false},
        HistoryCase{"more_undos_than_steps", "Space Right*2 Space Undo*5 Redo*5", one, false}),
    testing::case_name);

TEST(EditorUndoRedoTest, TheScreenIsTheOpenedPictureWhenTheCursorIsHome) {
    Session session;
    ASSERT_EQ(session.play("Space Right*2 Space Space Down*2 Space Up*2 Left*2 Undo"), -1);
    EXPECT_EQ(first_difference(session.screen(), opened_screen(one)), "");
    ASSERT_EQ(session.play("Redo"), -1);
    EXPECT_EQ(first_difference(session.screen(), opened_screen(two)), "");
}

TEST(EditorUndoRedoTest, TheScreenShowsTheCursorWhereItIsAndTheStartPoint) {
    Session session;
    // The message and the trail of the cursor go; the start point shows.
    ASSERT_EQ(session.play("Space Right*2 Space S A Enter Down*3 Space Left*4 Undo"), -1);
    EXPECT_EQ(first_difference(session.screen(), table_screen_by_rule(one, 150, 115, std::nullopt)),
              "");
    ASSERT_EQ(session.play("Redo"), -1);
    EXPECT_EQ(first_difference(session.screen(),
                               table_screen_by_rule(one, 150, 115, std::pair{170, 115})),
              "");
    EXPECT_EQ(testing::read_text_row(session.screen(), 1).text.substr(0, 23),
              "X:  150   Y:  115      ");
}

TEST(EditorUndoRedoTest, ASaveAfterUndoWritesTheSegmentsThatRemain) {
    Session session;
    ASSERT_EQ(session.play("Space Right*2 Space Space Down*2 Space Undo S A Enter"), -1);
    EXPECT_EQ(session.memory_files().files["A.BAS"], "LINE ( 160 , 100 ) - ( 170 , 100 ), 13\r\n");
}

TEST(EditorUndoRedoTest, HistoryKeepsItsLastThousandSteps) {
    Session session;
    // Each round is two steps: a segment and the clear of it.
    ASSERT_EQ(session.play("\"  C\"*600"), -1);
    // 1200 steps: the undos reach back to the start of round 100, before
    // its segment; one more would bring back round 99's segment.
    ASSERT_EQ(session.play("Undo*1000"), -1);
    EXPECT_EQ(table_of(session).size(), 0U);
    ASSERT_EQ(session.play("Undo"), -1);
    EXPECT_EQ(table_of(session).size(), 0U) << "the oldest steps are forgotten";
    ASSERT_EQ(session.play("Redo*1000"), -1);
    EXPECT_EQ(table_of(session).size(), 0U) << "the last round ended in a clear";
    ASSERT_EQ(session.play("Undo"), -1);
    EXPECT_EQ(table_of(session).size(), 1U);
}

// A pointer's actions, played as the next keys of the session.
void point(Session& session, const std::vector<HostAction>& actions) {
    // The actions only queue up here; they take effect when the session is next played.
    for (const HostAction& action : actions) {
        session.keyboard().press_action(action);
    }
}

HostAction act(HostAction::Kind kind, int x, int y) {
    // Braces refuse to narrow an int to 16 bits, hence the casts.
    return {kind, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
}

using Kind = HostAction::Kind;

struct PointerCase {
    const char* name;
    std::vector<HostAction> actions;
    const char* same_keys;
};

class EditorPointerTest : public ::testing::TestWithParam<PointerCase> {};

// Everything of the editor's state that a key can change, but the key.
void expect_same_state(const EditorState& pointed, const EditorState& typed) {
    EXPECT_EQ(pointed.cursor_x, typed.cursor_x);
    EXPECT_EQ(pointed.cursor_y, typed.cursor_y);
    EXPECT_EQ(pointed.prev_x, typed.prev_x);
    EXPECT_EQ(pointed.prev_y, typed.prev_y);
    EXPECT_EQ(pointed.anchored, typed.anchored);
    EXPECT_EQ(pointed.anchor_x, typed.anchor_x);
    EXPECT_EQ(pointed.anchor_y, typed.anchor_y);
    EXPECT_EQ(pointed.end_x, typed.end_x);
    EXPECT_EQ(pointed.end_y, typed.end_y);
    EXPECT_EQ(pointed.cursor_color, typed.cursor_color);
    EXPECT_EQ(pointed.message_end, typed.message_end);
    EXPECT_EQ(table_segments(pointed.segments), table_segments(typed.segments));
}

TEST_P(EditorPointerTest, DoesWhatTheArrowKeysAndSpaceDo) {
    Session pointed;
    point(pointed, GetParam().actions);
    ASSERT_EQ(pointed.play("Idle*200"), -1);
    Session typed;
    // And a pass after them, as the pointed session has.
    ASSERT_EQ(typed.play(std::string(GetParam().same_keys) + " Idle"), -1);
    EXPECT_EQ(first_difference(pointed.screen(), typed.screen()), "");
    expect_same_state(pointed.state(), typed.state());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorPointerTest,
    ::testing::Values(
        PointerCase{"a_click_goes_to_the_nearest_grid_point",
                    {act(Kind::press, 147, 92), act(Kind::release, 147, 92)},
                    "Left*3 Up*2"},
        PointerCase{"across_first_then_down", {act(Kind::press, 183, 118)}, "Right*5 Down*4"},
        PointerCase{"a_corner_clamps_to_the_bounds", {act(Kind::press, 0, 0)}, "Left*31 Up*19"},
        PointerCase{"the_far_corner_too", {act(Kind::press, 319, 199)}, "Right*31 Down*19"},
        PointerCase{"a_mark_is_a_space_there", {act(Kind::mark, 101, 52)}, "Left*12 Up*10 Space"},
        PointerCase{"a_drag_draws_a_segment",
                    {act(Kind::press, 160, 100), act(Kind::drag, 171, 100),
                     act(Kind::drag, 175, 112), act(Kind::release, 175, 112)},
                    "Space Right*3 Down*2 Space"},
        PointerCase{
            "a_drag_within_one_grid_point_is_a_click",
            {act(Kind::press, 140, 100), act(Kind::drag, 142, 101), act(Kind::release, 142, 101)},
            "Left*4"},
        PointerCase{"a_release_without_a_press_does_nothing",
                    {act(Kind::drag, 10, 10), act(Kind::release, 10, 10)},
                    "Idle"}),
    testing::case_name);

// What the pointer leaves once its keys are played: every stored segment
// whole, as opening the picture plots it, with the cursor and the start
// point; and the top row (status text and message) as the keys typed leave
// it.
Screen whole_picture_under(Session& typed) {
    const EditorState& state = typed.state();
    std::optional<std::pair<float, float>> start;
    if (state.anchor_x != -1) {
        start = std::pair{state.anchor_x, state.anchor_y};
    }
    Screen expected = table_screen_by_rule(table_of(typed), state.cursor_x, state.cursor_y, start);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < Screen::width; ++x) {
            expected.plot_point(static_cast<float>(x), static_cast<float>(y),
                                typed.screen().pixel(x, y));
        }
    }
    return expected;
}

struct CrossingCase {
    const char* name;
    const char* before;  // typed first, in both sessions
    std::vector<HostAction> actions;
    const char* same_keys;
    bool crosses;  // whether the keys take the cursor over a stored segment
};

class EditorPointerCrossingTest : public ::testing::TestWithParam<CrossingCase> {};

TEST_P(EditorPointerCrossingTest, LeavesEverySegmentWholeAndTheStateOfTheKeys) {
    const CrossingCase& test = GetParam();
    Session pointed;
    ASSERT_EQ(pointed.play(test.before), -1);
    point(pointed, test.actions);
    ASSERT_EQ(pointed.play("Idle*200"), -1);
    Session typed;
    ASSERT_EQ(typed.play(std::string(test.before) + " " + test.same_keys + " Idle"), -1);
    expect_same_state(pointed.state(), typed.state());
    const Screen whole = whole_picture_under(typed);
    EXPECT_EQ(first_difference(pointed.screen(), whole), "");
    if (test.crosses) {
        // The arrow keys keep the editor's own rule: the grid's dot shows
        // where the cursor passed over a segment.
        EXPECT_NE(first_difference(typed.screen(), whole), "");
    } else {
        EXPECT_EQ(first_difference(pointed.screen(), typed.screen()), "");
    }
}

// A segment along y = 60 from x = 100 to 240, the cursor at its right end.
constexpr const char* line_at_60 = "Left*12 Up*8 Space Right*28 Space";

INSTANTIATE_TEST_SUITE_P(Cases, EditorPointerCrossingTest,
                         ::testing::Values(
                             // Left along the whole segment first, then down.
                             CrossingCase{
                                 "a_click_along_a_segment",
                                 line_at_60,
                                 {act(Kind::press, 100, 100), act(Kind::release, 100, 100)},
                                 "Left*28 Down*8",
                                 true},
                             // Across a vertical segment, then a start point: the cursor is blue.
                             CrossingCase{"a_mark_across_a_segment",
                                          "Left*4 Up*4 Space Down*8 Space Right*8 Up*4",
                                          {act(Kind::mark, 100, 100)},
                                          "Left*16 Space",
                                          true},
                             // The press goes along the segment, the drag crosses it, the release
                             // stores the new one.
                             CrossingCase{"a_drag_across_a_segment",
                                          line_at_60,
                                          {act(Kind::press, 150, 40), act(Kind::drag, 150, 52),
                                           act(Kind::drag, 150, 80), act(Kind::release, 150, 80)},
                                          "Left*18 Up*4 Space Down*8 Space",
                                          true},
                             // A full table: the space after the steps says so, and the message
                             // stays.
                             CrossingCase{"a_mark_off_a_full_table",
                                          "\"  \"*100",
                                          {act(Kind::mark, 100, 100)},
                                          "Left*12 Space",
                                          true},
                             // No step: nothing is painted again, and the message stays.
                             CrossingCase{"a_mark_where_the_cursor_is_after_a_save",
                                          "Space Right*2 Space S A Enter",
                                          {act(Kind::mark, 170, 100)},
                                          "Space",
                                          false}),
                         testing::case_name);

// The README's walk-through and the script of its pictures take the cursor
// back over no stored segment: played, every line shows whole, as a pointer
// leaves it. The walk-through is taken up to its undo and redo, which paint
// the picture again anyway.
TEST(EditorWalkThroughTest, TheReadmesKeysLeaveEveryLineWhole) {
#ifdef _WIN32
    GTEST_SKIP() << "the documents are checked on Linux";
#endif
    for (const char* name : {"house.keys", "screen.keys"}) {
        SCOPED_TRACE(name);
        std::ifstream file(std::string(LINESKETCH_SOURCE_DIR "/docs/") + name);
        ASSERT_TRUE(file);
        std::stringstream text;
        text << file.rdbuf();
        std::string keys = text.str();
        keys = keys.substr(0, keys.find("\nUndo"));
        Session session;
        ASSERT_EQ(session.play(keys), -1);
        EXPECT_GE(table_of(session).size(), 9U);
        EXPECT_EQ(first_difference(session.screen(), whole_picture_under(session)), "");
    }
}

TEST(EditorKeyboardActionsTest, ActionsKeepTheirPlaceAmongTheKeys) {
    Keyboard keyboard;
    keyboard.press_key("a");
    keyboard.press_action({Kind::undo});
    keyboard.press_action(act(Kind::drag, 1, 1));
    keyboard.press_action(act(Kind::drag, 2, 2));  // replaces the drag before it
    keyboard.press_key("b");
    EXPECT_EQ(keyboard.take_key_before_action(), "a");
    EXPECT_EQ(keyboard.take_key_before_action(), "");
    EXPECT_EQ(keyboard.take_action(), HostAction{Kind::undo});
    keyboard.press_keys_first({"x", "y"});
    EXPECT_EQ(keyboard.take_action(), std::nullopt);
    EXPECT_EQ(keyboard.take_key_before_action(), "x");
    EXPECT_EQ(keyboard.take_key_before_action(), "y");
    EXPECT_EQ(keyboard.take_action(), act(Kind::drag, 2, 2));
    EXPECT_EQ(keyboard.take_key_before_action(), "b");
    keyboard.press_action({Kind::redo});
    keyboard.press_key("c");
    EXPECT_EQ(keyboard.take_key(), "c") << "a poll outside a pass drops the action";
    EXPECT_FALSE(keyboard.has_keys());
}

}  // namespace
}  // namespace linesketch
