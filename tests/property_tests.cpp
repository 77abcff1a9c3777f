/*
 * Plays random and fixed key sequences into the editor and into a small reference model, and fails
 * where the two disagree. One list of steps drives both sides: the model takes it through press,
 * the editor through play_checked for whole runs or through a Session one word at a time. Tables,
 * saves and, after undo or redo, the pixels are then compared. The remaining tests turn on the
 * tools themselves, showing that fuzz inputs survive encoding and that the checkers do report a
 * wrong save, screen or table.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/key_fuzzer.h"
#include "support/screen_compare.h"
#include "support/session.h"

namespace linesketch {
namespace {

using testing::Segment;
using testing::TableModel;

// Random sessions, mostly of the keys that draw, with every other key now
// and then, and the host's undo and redo where asked.
std::vector<ScriptStep> random_session(std::mt19937& random, bool with_history = false) {
    // A key listed twice is drawn twice as often, so Space and Enter each take 2 of the 15 places.
    const std::vector<KeyText> common = {extended_key('K'),
                                         extended_key('M'),
                                         extended_key('H'),
                                         extended_key('P'),
                                         " ",
                                         " ",
                                         "S",
                                         "s",
                                         "\r",
                                         "\r",
                                         "\b",
                                         "a",
                                         "Z",
                                         "C",
                                         "."};
    // The generator's sequence is fixed by the standard but the distributions' results are not, so
    // a seed repeats its session only with the same standard library.
    std::uniform_int_distribution<int> length(1, 400);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<std::size_t> pick(0, common.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<ScriptStep> keys;
    for (int i = length(random); i > 0; --i) {
        // Bands of the roll set the mix: 85% common keys, 8% any single byte, 4% any extended
        // code, 2% idle passes and 1% left for a possible break. A step taken for history ignores
        // the roll. The second draw happens only with history on, so one seed gives unrelated
        // sessions in the two modes.
        const int roll = percent(random);
        if (with_history && percent(random) < 15) {
            keys.push_back(
                {percent(random) < 60 ? ScriptStep::Kind::undo : ScriptStep::Kind::redo, {}});
        } else if (roll < 85) {
            KeyText key = common[pick(random)];
            // Clearing and saving are rarer than drawing.
            if ((key == "C" || key == "S" || key == "s") && percent(random) < 70) {
                // Turning 70% of these draws into Space leaves C, for example, at 0.3 of 1 in 15,
                // about 2% of the common keys, so tables get time to grow between clears.
                key = " ";
            }
            keys.push_back({ScriptStep::Kind::key, key});
        } else if (roll < 93) {
            keys.push_back({ScriptStep::Kind::key, char_key(static_cast<char>(byte(random)))});
        } else if (roll < 97) {
            keys.push_back({ScriptStep::Kind::key, extended_key(static_cast<char>(byte(random)))});
        } else if (roll < 99) {
            keys.push_back({ScriptStep::Kind::idle, {}});
        } else if (percent(random) < 20) {
            // Four times in five this last band adds nothing, so a session can be shorter than the
            // length drawn, and even empty.
            keys.push_back({ScriptStep::Kind::break_key, {}});
        }
    }
    return keys;
}

// The parameter says whether undo and redo are mixed into the sessions.
class EditorPropertyTest : public ::testing::TestWithParam<bool> {};

TEST_P(EditorPropertyTest, RandomSessionsKeepEveryRuleAndSaveWhatTheModelHolds) {
    for (unsigned seed = 1; seed <= 2000; ++seed) {
        std::mt19937 random(seed);
        std::vector<ScriptStep> keys = random_session(random, GetParam());
        // The model runs first because its final state decides which closing keys the session
        // needs.
        TableModel model;
        for (const ScriptStep& key : keys) {
            model.press(key);
        }
        // Close an open prompt, then save once more, so that every session
        // ends with its table in a file.
        if (!model.ended) {
            std::vector<ScriptStep> ending;
            if (model.in_prompt) {
                ending = {{ScriptStep::Kind::key, "q"}, {ScriptStep::Kind::key, "\r"}};
            }
            for (const char* key : {"S", "z", "\r"}) {
                ending.push_back({ScriptStep::Kind::key, key});
            }
            for (const ScriptStep& key : ending) {
                // Each closing key goes to the list and to the model alike; adding it to one only
                // would make the comparison below fail for no fault of the editor.
                keys.push_back(key);
                model.press(key);
            }
        }
        const testing::FuzzRun run = testing::play_checked(keys);
        // An empty string means no rule was broken. The assertion stops at the first failing seed,
        // and that number is enough to build the session again.
        ASSERT_EQ(run.violation, "") << "seed " << seed;
        ASSERT_EQ(testing::differences_from_model(run, model), "") << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, EditorPropertyTest, ::testing::Bool(), [](const auto& info) {
    return info.param ? std::string("with_undo_and_redo") : std::string("keys_only");
});

// The screen undo and redo must leave, for the model's table and cursor.
Screen screen_by_rule(const TableModel& model) {
    std::vector<PictureSegment> segments;
    for (const Segment& s : model.segments) {
        segments.push_back({static_cast<int>(s.x1), static_cast<int>(s.y1), static_cast<int>(s.x2),
                            static_cast<int>(s.y2)});
    }
    return testing::table_screen_by_rule(segments, model.x, model.y, model.start);
}

TEST(EditorPropertyTest, AfterEachUndoAndRedoTheScreenIsTheTableRepainted) {
    // Each entry names one action twice, as the word the session plays and as the step the model
    // takes, and the two must stay in agreement. Undo and redo fill 3 of the 10 places.
    const std::vector<std::pair<const char*, ScriptStep>> words = {
        {"Left", {ScriptStep::Kind::key, extended_key('K')}},
        {"Right", {ScriptStep::Kind::key, extended_key('M')}},
        {"Up", {ScriptStep::Kind::key, extended_key('H')}},
        {"Down", {ScriptStep::Kind::key, extended_key('P')}},
        {"Space", {ScriptStep::Kind::key, " "}},
        {"Space", {ScriptStep::Kind::key, " "}},
        {"C", {ScriptStep::Kind::key, "C"}},
        {"Undo", {ScriptStep::Kind::undo, {}}},
        {"Undo", {ScriptStep::Kind::undo, {}}},
        {"Redo", {ScriptStep::Kind::redo, {}}}};
    int compared = 0;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
        testing::Session session;
        TableModel model;
        for (int i = 0; i < 150; ++i) {
            const auto& [word, step] = words[pick(random)];
            // The pair holds copies, so the press that follows cannot alter what it is compared
            // with.
            const auto before = std::pair{model.segments, model.start};
            model.press(step);
            ASSERT_EQ(session.play(word), -1);
            ASSERT_EQ(testing::stored_segments(session.state().segments), model.segments)
                << "seed " << seed << ", step " << i;
            // An undo or redo that finds nothing to change leaves the model's table and start as
            // they were, and the screen is not compared then. Ordinary keys are left out too,
            // since the repaint rule is asked only of undo and redo.
            const bool acted = step.kind != ScriptStep::Kind::key &&
                               before != std::pair{model.segments, model.start};
            if (acted) {
                ++compared;
                // Comparing inside ASSERT_TRUE keeps a failure from printing both sets of pixels.
                ASSERT_TRUE(session.screen().pixels() == screen_by_rule(model).pixels())
                    << "seed " << seed << ", step " << i;
            }
        }
    }
    // Of 60 times 150, or 9000, steps about 2700 are undo or redo. The floor of 500 keeps the test
    // from passing with hardly any screens compared.
    EXPECT_GT(compared, 500) << "the sessions must undo and redo often";
}

TEST(EditorPropertyTest, InputBytesRoundTrip) {
    using testing::FuzzStep;
    testing::FuzzInput input;
    input.opens_picture = true;
    input.picture = {{5, 5, 315, 195}, {160, 100, 20, 35}};
    input.picture_style = 0x2A;
    input.break_asks = true;
    input.saves_fail = true;
    input.keeper = false;
    // The steps reach for values an encoding could lose: a zero byte, bytes above 127, points just
    // off the screen, and both ends of the signed 16-bit range. The closing flag is set on some
    // steps and clear on others, so dropping it would show.
    input.steps = {{FuzzStep::Kind::key, char_key('\0'), {}, false},
                   {FuzzStep::Kind::key, char_key('\xff'), {}, true},
                   {FuzzStep::Kind::key, extended_key('\x85'), {}, false},
                   {FuzzStep::Kind::break_key, {}, {}, true},
                   {FuzzStep::Kind::idle, {}, {}, false},
                   {FuzzStep::Kind::action, {}, {HostAction::Kind::undo}, false},
                   {FuzzStep::Kind::action, {}, {HostAction::Kind::redo}, true},
                   {FuzzStep::Kind::action, {}, {HostAction::Kind::press, 319, 199}, false},
                   {FuzzStep::Kind::action, {}, {HostAction::Kind::drag, -1, 200}, true},
                   {FuzzStep::Kind::action, {}, {HostAction::Kind::release, 32767, -32768}, false},
                   {FuzzStep::Kind::action, {}, {HostAction::Kind::mark, 0, 0}, false}};
    const std::vector<std::uint8_t> bytes = testing::bytes_from_input(input);
    EXPECT_EQ(testing::input_from_bytes(bytes.data(), bytes.size()), input);
}

TEST(EditorPropertyTest, TheCheckerSeesABrokenSaveAndABrokenScreen) {
    EXPECT_EQ(testing::parse_picture_file("LINE ( 5 , 5 ) - ( 10 , 10 ), 13\r\n"),
              (std::vector<Segment>{{5, 5, 10, 10}}));
    // A missing line ending or another colour must give no result at all, which differs from an
    // empty table.
    EXPECT_FALSE(testing::parse_picture_file("LINE ( 5 , 5 ) - ( 10 , 10 ), 13"));
    EXPECT_FALSE(testing::parse_picture_file("LINE ( 5 , 5 ) - ( 10 , 10 ), 12\r\n"));
    EditorState state;
    Screen screen;
    // The untouched state has to pass first, so that the complaints below can come only from the
    // two changes made next.
    EXPECT_EQ(testing::check_after_pass(state, screen), "");
    screen.plot_point(3, 3, 13);
    state.cursor_x = 0;
    // Both faults are present at once, so the report must name each of them and not stop at the
    // first.
    EXPECT_NE(testing::check_after_pass(state, screen).find("colour 13"), std::string::npos);
    EXPECT_NE(testing::check_after_pass(state, screen).find("cursor"), std::string::npos);
}

TEST(EditorPropertyTest, TheModelCheckSeesAnotherEndTableOrSave) {
    // Draws, saves under the name "a" and then leaves with Escape, so the run has an end, a table
    // and a save for the changes below to spoil.
    const std::vector<ScriptStep> keys = {
        {ScriptStep::Kind::key, " "},   {ScriptStep::Kind::key, extended_key('M')},
        {ScriptStep::Kind::key, " "},   {ScriptStep::Kind::key, "S"},
        {ScriptStep::Kind::key, "a"},   {ScriptStep::Kind::key, "\r"},
        {ScriptStep::Kind::key, "\x1b"}};
    const testing::FuzzRun run = testing::play_checked(keys);
    TableModel model;
    for (const ScriptStep& key : keys) {
        model.press(key);
    }
    EXPECT_EQ(testing::differences_from_model(run, model), "");
    // Each entry pairs a word the report must contain with one change to the model. The third
    // needs the first save to hold a segment, and its report counts saves from 1.
    const std::vector<std::pair<std::string, void (*)(TableModel&)>> others = {
        {"ended", [](TableModel& other) { other.ended = false; }},
        {"table", [](TableModel& other) { other.segments.clear(); }},
        {"save 1", [](TableModel& other) { other.saves[0][0].x2 = 5; }},
        {"saves", [](TableModel& other) { other.saves.push_back({}); }}};
    for (const auto& [said, change] : others) {
        // A fresh copy for each change keeps an earlier difference from hiding whether this one is
        // noticed.
        TableModel other = model;
        change(other);
        EXPECT_NE(testing::differences_from_model(run, other).find(said), std::string::npos)
            << said;
    }
}

}  // namespace
}  // namespace linesketch
