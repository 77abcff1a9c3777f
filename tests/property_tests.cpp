/*
 * Checks the line editor by playing the same key sequences through it and through a small model
 * kept here, then comparing the two. Seeded random sessions go first to the model, which also
 * decides how each session is closed, and then to the editor; the final table, whether the session
 * ended, and each saved file must agree. A second test runs model and editor in step and compares
 * the whole screen after an undo or redo that changed something. The last two tests check the
 * helpers themselves: the byte encoding of keys, and the checker's ability to notice bad files and
 * bad screens.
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

// A second, plain model of what the keys do to the table, written from what
// the user sees rather than from the editor's code.
struct TableModel {
    // The cursor moves in steps of 5 from 160, 100 and stays within 5 to 315 across and 5 to 195
    // down, so coordinates are whole multiples of 5 and compare exactly as floats.
    float x = 160;
    float y = 100;
    std::optional<std::pair<float, float>> start;
    std::vector<Segment> segments;
    bool in_prompt = false;
    // Only the length of the typed name is modelled, since it alone decides whether Enter is
    // accepted.
    int name_length = 0;
    bool ended = false;
    std::vector<std::vector<Segment>> saves;
    // The history of tables: what undo goes back to, and what redo puts
    // back (a start point, or a table).
    std::vector<std::vector<Segment>> undo_tables;
    // A set start marks a step that puts back a start point, and its table is then unused. The
    // table can't serve as the mark, because an empty one is a real step: redoing a clear.
    struct Redo {
        std::optional<std::pair<float, float>> start;
        std::vector<Segment> table;
    };
    std::vector<Redo> redos;

    // Every new edit of the table comes through here, so the old table can be undone and the redo
    // steps, which belonged to another course of events, are dropped.
    void change_table(std::vector<Segment> table) {
        undo_tables.push_back(segments);
        segments = std::move(table);
        redos.clear();
    }

    // A pending start point is taken back before any table. With line A drawn and a new start
    // placed, the first undo removes the start and the second removes A; redo then returns A first
    // and the start last. The cursor is left where it is.
    void undo() {
        if (start) {
            redos.push_back({start, {}});
            start.reset();
        } else if (!undo_tables.empty()) {
            redos.push_back({std::nullopt, segments});
            segments = undo_tables.back();
            undo_tables.pop_back();
        }
    }

    void redo() {
        if (redos.empty()) {
            return;
        }
        Redo step = redos.back();
        redos.pop_back();
        if (step.start) {
            start = step.start;
        } else {
            // Pushed directly, not through change_table, which would clear the redo steps still
            // waiting.
            undo_tables.push_back(segments);
            segments = step.table;
        }
    }

    void press(const ScriptStep& step) {
        if (ended || step.kind == ScriptStep::Kind::idle) {
            return;
        }
        if (step.kind == ScriptStep::Kind::undo || step.kind == ScriptStep::Kind::redo) {
            // Nothing is taken back while a name is typed.
            if (!in_prompt) {
                step.kind == ScriptStep::Kind::undo ? undo() : redo();
            }
            return;
        }
        // Tested before the prompt, so a break ends the session even while a name is typed,
        // whereas Escape in the prompt does nothing.
        if (step.kind == ScriptStep::Kind::break_key) {
            ended = true;
            return;
        }
        const KeyText& key = step.key;
        // The prompt takes every key, so S, C or a space is a letter of the name here. Names hold
        // at most 8 characters in the range 32 to 126, further ones are ignored, and Enter on an
        // empty name leaves the prompt open.
        if (in_prompt) {
            const auto code = static_cast<unsigned char>(key[0]);
            if (code == 8 && name_length > 0) {
                --name_length;
            } else if (code >= 32 && code <= 126 && name_length < 8) {
                ++name_length;
            }
            if (key == "\r" && name_length > 0) {
                in_prompt = false;
                saves.push_back(segments);
            }
            return;
        }
        if (key == "\x1b") {
            ended = true;
        } else if (key == "S" || key == "s") {
            in_prompt = true;
            name_length = 0;
        } else if (key == "C" || key == "c") {
            x = 160;
            y = 100;
            // Clearing an empty table adds no undo step. It drops the redo steps only if a start
            // point was pending; with neither, C just recentres the cursor and redo still works.
            if (!segments.empty()) {
                change_table({});
            } else if (start) {
                redos.clear();
            }
            start.reset();
        } else if (key == extended_key('K') && x > 5) {
            // At an edge the condition fails and no later branch matches, so the key does nothing.
            x -= 5;
        } else if (key == extended_key('M') && x < 315) {
            x += 5;
        } else if (key == extended_key('H') && y > 5) {
            y -= 5;
        } else if (key == extended_key('P') && y < 195) {
            y += 5;
        } else if (key == " ") {
            // The second space completes the line, even one of zero length if the cursor hasn't
            // moved. Undoing it restores the earlier table but not the start point.
            if (start) {
                std::vector<Segment> more = segments;
                more.push_back({start->first, start->second, x, y});
                change_table(std::move(more));
                start.reset();
            } else if (segments.size() < 100) {
                start = std::pair{x, y};
                redos.clear();
            }
        }
    }
};

// Random sessions, mostly of the keys that draw, with every other key now
// and then, and the host's undo and redo where asked.
std::vector<ScriptStep> random_session(std::mt19937& random, bool with_history = false) {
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
    // This counts rounds, not keys: a round that rolls 99 usually adds nothing, so a session can
    // be shorter than the number drawn, or even empty.
    std::uniform_int_distribution<int> length(1, 400);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<std::size_t> pick(0, common.size() - 1);
    // Drawn as int because the standard distributions don't accept character types.
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<ScriptStep> keys;
    for (int i = length(random); i > 0; --i) {
        const int roll = percent(random);
        if (with_history && percent(random) < 15) {
            keys.push_back(
                {percent(random) < 60 ? ScriptStep::Kind::undo : ScriptStep::Kind::redo, {}});
        } else if (roll < 85) {
            KeyText key = common[pick(random)];
            // Clearing and saving are rarer than drawing.
            if ((key == "C" || key == "S" || key == "s") && percent(random) < 70) {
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
            keys.push_back({ScriptStep::Kind::break_key, {}});
        }
    }
    return keys;
}

// The parameter says whether undo and redo are mixed into the sessions.
class PropertyTest : public ::testing::TestWithParam<bool> {};

TEST_P(PropertyTest, RandomSessionsKeepEveryRuleAndSaveWhatTheModelHolds) {
    for (unsigned seed = 1; seed <= 2000; ++seed) {
        // A failing seed replays the same session, but only with the same standard library, since
        // distributions may differ between implementations.
        std::mt19937 random(seed);
        std::vector<ScriptStep> keys = random_session(random, GetParam());
        TableModel model;
        for (const ScriptStep& key : keys) {
            model.press(key);
        }
        // Close an open prompt, then save once more, so that every session
        // ends with its table in a file.
        if (!model.ended) {
            std::vector<ScriptStep> ending;
            if (model.in_prompt) {
                // Works for any name length: the letter fills an empty name, and is ignored by a
                // full one, which Enter then accepts.
                ending = {{ScriptStep::Kind::key, "q"}, {ScriptStep::Kind::key, "\r"}};
            }
            for (const char* key : {"S", "z", "\r"}) {
                ending.push_back({ScriptStep::Kind::key, key});
            }
            for (const ScriptStep& key : ending) {
                keys.push_back(key);
                model.press(key);
            }
        }
        const testing::FuzzRun run = testing::play_checked(keys);
        ASSERT_EQ(run.violation, "") << "seed " << seed;
        ASSERT_EQ(run.ended, model.ended) << "seed " << seed;
        ASSERT_EQ(testing::stored_segments(run.state.segments), model.segments) << "seed " << seed;
        // Checked before the loop so that indexing the model's saves stays in range.
        ASSERT_EQ(run.saved.size(), model.saves.size()) << "seed " << seed;
        for (std::size_t i = 0; i < run.saved.size(); ++i) {
            ASSERT_EQ(testing::parse_picture_file(run.saved[i]), model.saves[i])
                << "seed " << seed << ", save " << i;
        }
    }
}

// The generated names may hold only letters, digits and underscores, and must differ from each
// other.
INSTANTIATE_TEST_SUITE_P(Sessions, PropertyTest, ::testing::Bool(), [](const auto& info) {
    return info.param ? std::string("with_undo_and_redo") : std::string("keys_only");
});

// The screen undo and redo must leave, for the model's table and cursor.
Screen screen_by_rule(const TableModel& model) {
    std::vector<PictureSegment> segments;
    for (const Segment& s : model.segments) {
        // The casts lose nothing, because the model's coordinates are whole numbers.
        segments.push_back({static_cast<int>(s.x1), static_cast<int>(s.y1), static_cast<int>(s.x2),
                            static_cast<int>(s.y2)});
    }
    return testing::table_screen_by_rule(segments, model.x, model.y, model.start);
}

TEST(PropertyTest, AfterEachUndoAndRedoTheScreenIsTheTableRepainted) {
    // Each word for the session is paired with the same step for the model, and the two must
    // match. No word opens the prompt or ends the session. Space and Undo are listed twice to be
    // picked twice as often.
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
            // Copies, taken before the press changes the model.
            const auto before = std::pair{model.segments, model.start};
            model.press(step);
            ASSERT_EQ(session.play(word), -1);
            ASSERT_EQ(testing::stored_segments(session.state().segments), model.segments)
                << "seed " << seed << ", step " << i;
            // An undo or redo with nothing to act on leaves table and start equal to before, so it
            // is not counted and the screen is not compared.
            const bool acted = step.kind != ScriptStep::Kind::key &&
                               before != std::pair{model.segments, model.start};
            if (acted) {
                ++compared;
                ASSERT_TRUE(session.screen().pixels() == screen_by_rule(model).pixels())
                    << "seed " << seed << ", step " << i;
            }
        }
    }
    // Keeps the test from passing with hardly any screens compared; 9000 steps hold about 2700
    // undo and redo presses, some of which have nothing to do.
    EXPECT_GT(compared, 500) << "the sessions must undo and redo often";
}

TEST(PropertyTest, KeyBytesRoundTrip) {
    // Covers the lowest and highest byte, an extended code above 127, which is negative where char
    // is signed, and the kinds that carry no key.
    const std::vector<ScriptStep> keys = {{ScriptStep::Kind::key, char_key('\0')},
                                          {ScriptStep::Kind::key, char_key('\xff')},
                                          {ScriptStep::Kind::key, extended_key('\x85')},
                                          {ScriptStep::Kind::break_key, {}},
                                          {ScriptStep::Kind::idle, {}},
                                          {ScriptStep::Kind::undo, {}},
                                          {ScriptStep::Kind::redo, {}}};
    const std::vector<std::uint8_t> bytes = testing::bytes_from_keys(keys);
    EXPECT_EQ(testing::keys_from_bytes(bytes.data(), bytes.size()), keys);
}

TEST(PropertyTest, TheCheckerSeesABrokenSaveAndABrokenScreen) {
    EXPECT_EQ(testing::parse_picture_file("LINE ( 5 , 5 ) - ( 10 , 10 ), 13\r\n"),
              (std::vector<Segment>{{5, 5, 10, 10}}));
    // A missing line end or another colour number must make the parse fail, not yield a partial
    // table.
    EXPECT_FALSE(testing::parse_picture_file("LINE ( 5 , 5 ) - ( 10 , 10 ), 13"));
    EXPECT_FALSE(testing::parse_picture_file("LINE ( 5 , 5 ) - ( 10 , 10 ), 12\r\n"));
    EditorState state;
    Screen screen;
    // A fresh state and screen must pass, or the complaints below would prove nothing.
    EXPECT_EQ(testing::check_after_pass(state, screen), "");
    screen.plot_point(3, 3, 13);
    state.cursor_x = 0;
    // Both faults are present at once, and the report must name each of them, not just the first
    // found.
    EXPECT_NE(testing::check_after_pass(state, screen).find("colour 13"), std::string::npos);
    EXPECT_NE(testing::check_after_pass(state, screen).find("cursor"), std::string::npos);
}

}  // namespace
}  // namespace linesketch
