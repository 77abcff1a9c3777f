#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/key_fuzzer.h"

namespace linesketch {
namespace {

using testing::Segment;

// A second, plain model of what the keys do to the table, written from what
// the user sees rather than from the editor's code.
struct TableModel {
    float x = 160;
    float y = 100;
    std::optional<std::pair<float, float>> start;
    std::vector<Segment> segments;
    bool in_prompt = false;
    int name_length = 0;
    bool ended = false;
    std::vector<std::vector<Segment>> saves;

    void press(const ScriptStep& step) {
        if (ended || step.kind == ScriptStep::Kind::idle) {
            return;
        }
        if (step.kind == ScriptStep::Kind::break_key) {
            ended = true;
            return;
        }
        const KeyText& key = step.key;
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
            start.reset();
            segments.clear();
        } else if (key == extended_key('K') && x > 5) {
            x -= 5;
        } else if (key == extended_key('M') && x < 315) {
            x += 5;
        } else if (key == extended_key('H') && y > 5) {
            y -= 5;
        } else if (key == extended_key('P') && y < 195) {
            y += 5;
        } else if (key == " ") {
            if (start) {
                segments.push_back({start->first, start->second, x, y});
                start.reset();
            } else if (segments.size() < 100) {
                start = std::pair{x, y};
            }
        }
    }
};

// Random sessions, mostly of the keys that draw, with every other key now
// and then.
std::vector<ScriptStep> random_session(std::mt19937& random) {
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
    std::uniform_int_distribution<int> length(1, 400);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<std::size_t> pick(0, common.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<ScriptStep> keys;
    for (int i = length(random); i > 0; --i) {
        const int roll = percent(random);
        if (roll < 85) {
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

TEST(PropertyTest, RandomSessionsKeepEveryRuleAndSaveWhatTheModelHolds) {
    for (unsigned seed = 1; seed <= 2000; ++seed) {
        std::mt19937 random(seed);
        std::vector<ScriptStep> keys = random_session(random);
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
                keys.push_back(key);
                model.press(key);
            }
        }
        const testing::FuzzRun run = testing::play_checked(keys);
        ASSERT_EQ(run.violation, "") << "seed " << seed;
        ASSERT_EQ(run.ended, model.ended) << "seed " << seed;
        ASSERT_EQ(testing::stored_segments(run.state.segments), model.segments) << "seed " << seed;
        ASSERT_EQ(run.saved.size(), model.saves.size()) << "seed " << seed;
        for (std::size_t i = 0; i < run.saved.size(); ++i) {
            ASSERT_EQ(testing::parse_picture_file(run.saved[i]), model.saves[i])
                << "seed " << seed << ", save " << i;
        }
    }
}

TEST(PropertyTest, KeyBytesRoundTrip) {
    const std::vector<ScriptStep> keys = {{ScriptStep::Kind::key, char_key('\0')},
                                          {ScriptStep::Kind::key, char_key('\xff')},
                                          {ScriptStep::Kind::key, extended_key('\x85')},
                                          {ScriptStep::Kind::break_key, {}},
                                          {ScriptStep::Kind::idle, {}}};
    const std::vector<std::uint8_t> bytes = testing::bytes_from_keys(keys);
    EXPECT_EQ(testing::keys_from_bytes(bytes.data(), bytes.size()), keys);
}

TEST(PropertyTest, TheCheckerSeesABrokenSaveAndABrokenScreen) {
    EXPECT_EQ(testing::parse_picture_file("LINE ( 5 , 5 ) - ( 10 , 10 ), 13\r\n"),
              (std::vector<Segment>{{5, 5, 10, 10}}));
    EXPECT_FALSE(testing::parse_picture_file("LINE ( 5 , 5 ) - ( 10 , 10 ), 13"));
    EXPECT_FALSE(testing::parse_picture_file("LINE ( 5 , 5 ) - ( 10 , 10 ), 12\r\n"));
    EditorState state;
    Screen screen;
    EXPECT_EQ(testing::check_after_pass(state, screen), "");
    screen.plot_point(3, 3, 13);
    state.cursor_x = 0;
    EXPECT_NE(testing::check_after_pass(state, screen).find("colour 13"), std::string::npos);
    EXPECT_NE(testing::check_after_pass(state, screen).find("cursor"), std::string::npos);
}

}  // namespace
}  // namespace linesketch
