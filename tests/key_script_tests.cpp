#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/headless/key_script.h"

namespace linesketch {
namespace {

std::vector<ScriptStep> play(const std::string& script) {
    std::istringstream input(script);
    KeyScriptReader reader(input);
    std::vector<ScriptStep> steps;
    while (auto step = reader.next()) {
        steps.push_back(*step);
    }
    EXPECT_FALSE(reader.error()) << reader.error()->message("script");
    return steps;
}

// Blocks small enough that tokens, comments and white space fall across
// their ends, and the usual size.
constexpr std::array<std::size_t, 6> block_sizes = {1, 2, 3, 5, 8, 65536};

// The steps of a script as the host plays them, from runs.
std::vector<ScriptStep> play_runs(const std::string& script, std::size_t block_size) {
    std::istringstream input(script);
    KeyScriptReader reader(input, block_size);
    std::vector<ScriptStep> steps;
    while (const std::optional<StepRun> run = reader.next_run()) {
        steps.insert(steps.end(), run->count, step_of(run->code));
    }
    EXPECT_FALSE(reader.error()) << reader.error()->message("script");
    return steps;
}

std::optional<ScriptError> check_in_blocks(const std::string& script, std::size_t block_size) {
    std::istringstream input(script);
    KeyScriptReader reader(input, block_size);
    reader.skip_rest();
    return reader.error();
}

ScriptStep key(KeyText text) {
    return {ScriptStep::Kind::key, std::move(text)};
}

const ScriptStep break_step{ScriptStep::Kind::break_key, {}};
const ScriptStep idle_step{ScriptStep::Kind::idle, {}};

TEST(HeadlessKeyScriptTest, TurnsTokensIntoKeyPresses) {
    const std::vector<std::pair<std::string, std::vector<ScriptStep>>> cases = {
        {"S p 5 *", {key("S"), key("p"), key("5"), key("*")}},
        {"esc ENTER Backspace tab SPACE", {key("\x1b"), key("\r"), key("\b"), key("\t"), key(" ")}},
        {"Left Right Up Down",
         {key(extended_key('K')), key(extended_key('M')), key(extended_key('H')),
          key(extended_key('P'))}},
        {"Break Idle", {break_step, idle_step}},
        {"Undo redo UNDO*2",
         {{ScriptStep::Kind::undo, {}},
          {ScriptStep::Kind::redo, {}},
          {ScriptStep::Kind::undo, {}},
          {ScriptStep::Kind::undo, {}}}},
        {"Reopen reOPEN", {{ScriptStep::Kind::reopen, {}}, {ScriptStep::Kind::reopen, {}}}},
        {"Right*3", {key(extended_key('M')), key(extended_key('M')), key(extended_key('M'))}},
        {"\"a b\"*2", {key("a"), key(" "), key("b"), key("a"), key(" "), key("b")}},
        {"\"\\\"\\\\#\"", {key("\""), key("\\"), key("#")}},
        {"x # a comment Esc\n\n  y#z\n", {key("x"), key("y")}},
        // "#" alone starts a comment; quoted, it types the character.
        {"\"#\" # x\n#", {key("#")}},
        {"**2 x*1", {key("*"), key("*"), key("x")}},
        {"uP ESC bAcKsPaCe\tiDLE\r\nbreak*2",
         {key(extended_key('H')), key("\x1b"), key("\b"), idle_step, break_step, break_step}},
        // The longest token that is read whole.
        {"Right*" + std::string(57, '0') + "1 ", {key(extended_key('M'))}},
        {"\"\"*3 Esc*2#x\nTab", {key("\x1b"), key("\x1b"), key("\t")}},
        {"", {}},
    };
    for (const auto& [script, steps] : cases) {
        EXPECT_EQ(play(script), steps) << script;
        for (const std::size_t block_size : block_sizes) {
            EXPECT_EQ(play_runs(script, block_size), steps)
                << script << " in blocks of " << block_size;
        }
    }
}

std::string repeated(int times, const std::string& text) {
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

const std::string count_too_large = "count is larger than 1000000000, the largest a script may use";
const std::string total_too_large = "more than 10000000000 keys in all, the most a script may play";

struct BadCase {
    std::string script;
    int line;
    std::string token;
    std::string problem;
};

TEST(HeadlessKeyScriptTest, NamesTheLineAndTokenOfAnyMistake) {
    const std::vector<BadCase> cases = {
        {"Space\nRihgt", 2, "Rihgt", "unknown key"},
        {"\n\n\"pic", 3, "\"pic", "unclosed quote"},
        {"Right*0", 1, "Right*0", "count must be at least 1"},
        {"Right*-1", 1, "Right*-1", "count must be a whole number"},
        {"a*x", 1, "a*x", "count must be a whole number"},
        {"Down*", 1, "Down*", "missing count after *"},
        {"Up*9223372036854775808", 1, "Up*9223372036854775808", count_too_large},
        {"Right*99999999999999999", 1, "Right*99999999999999999", count_too_large},
        {"Right*1000000001", 1, "Right*1000000001", count_too_large},
        {"Esc\n\"ab\"*1000000001", 2, "\"ab\"*1000000001", count_too_large},
        {"Idle*0001000000001", 1, "Idle*0001000000001", count_too_large},
        // Counts within their limit that add up to more keys than a script plays.
        {repeated(10, "Idle*1000000000\n") + "Right", 11, "Right", total_too_large},
        {repeated(3, "Idle*1000000000 \"ab\"*1000000000\n") + "Up*1000000001", 4, "Up*1000000001",
         count_too_large},
        {repeated(3, "Idle*1000000000 \"ab\"*1000000000\n") + "\"ab\"*500000001", 4,
         "\"ab\"*500000001", total_too_large},
        {"Right*5000000000\n", 1, "Right*5000000000", count_too_large},
        {repeated(20, "Down*500000000 ") + "x", 1, "x", total_too_large},
        {"\"ab\"c", 1, "\"ab\"c", "unknown key"},
        {"\"a\\n\"", 1, "\"a\\n", "unknown escape"},
        {"\x01\x02\xff", 1, "\x01\x02\xff", "unknown key"},
        {"\xe9", 1, "\xe9", "cannot type this character"},
        {"Left lefts Lef", 1, "lefts", "unknown key"},
        {"a\x01 b", 1, "a\x01", "unknown key"},
        {"Right*" + std::string(58, '0') + "1 ", 1, "Right*" + std::string(58, '0') + "...",
         "count must be a whole number"},
        {"Up # fine\n\n  Down*2 Backspaces", 3, "Backspaces", "unknown key"},
    };
    for (const BadCase& bad : cases) {
        std::istringstream input(bad.script);
        std::vector<std::optional<ScriptError>> found = {check_key_script(input)};
        for (const std::size_t block_size : block_sizes) {
            found.push_back(check_in_blocks(bad.script, block_size));
        }
        for (const auto& error : found) {
            ASSERT_TRUE(error) << bad.script;
            EXPECT_EQ(error->line, bad.line) << bad.script;
            EXPECT_EQ(error->token, bad.token) << bad.script;
            EXPECT_EQ(error->problem, bad.problem) << bad.script;
        }
    }
}

TEST(HeadlessKeyScriptTest, ALongLineIsReadAsItIsPlayed) {
    std::string line;
    for (int i = 0; i < 100000; ++i) {
        line += i % 2 == 0 ? "Left " : "\"ab\" ";
    }
    line += "\nRihgt";
    for (const bool by_runs : {false, true}) {
        std::istringstream input(line);
        KeyScriptReader reader(input);
        std::size_t steps = 0;
        if (by_runs) {
            while (const std::optional<StepRun> run = reader.next_run()) {
                steps += run->count;
            }
        } else {
            while (reader.next()) {
                ++steps;
            }
        }
        EXPECT_EQ(steps, 150000U) << by_runs;
        ASSERT_TRUE(reader.error()) << by_runs;
        EXPECT_EQ(reader.error()->line, 2);
        EXPECT_EQ(reader.error()->token, "Rihgt");
    }
}

TEST(HeadlessKeyScriptTest, OverlongTokensAreRefusedWithTheirStartShown) {
    std::istringstream quote("\"" + std::string(4097, 'a') + "\"");
    const auto quoted = check_key_script(quote);
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->problem, "quoted text is too long");
    EXPECT_EQ(quoted->token, "\"aaaaaaaaaaaaaaa...");

    std::istringstream garbage(std::string(100000, 'x'));
    const auto word = check_key_script(garbage);
    ASSERT_TRUE(word);
    EXPECT_EQ(word->problem, "unknown key");
    EXPECT_EQ(word->token, std::string(64, 'x') + "...");
}

TEST(HeadlessKeyScriptTest, MessagesShowUnprintableBytesReadably) {
    const ScriptError error{4, "\x01z", "unknown key"};
    EXPECT_EQ(error.message("keys.txt"), "keys.txt:4: unknown key: \\x01z");
}

TEST(HeadlessKeyScriptTest, AHugeCountIsOneRunAndIsCheckedWithoutPlayingIt) {
    const std::string script = "Right*1000000000 \"ab\"*1000000000";
    std::istringstream checked(script);
    EXPECT_FALSE(check_key_script(checked));

    std::istringstream played(script);
    KeyScriptReader reader(played);
    std::vector<StepRun> first;
    while (first.size() < 3) {
        const std::optional<StepRun> run = reader.next_run();
        ASSERT_TRUE(run);
        first.push_back(*run);
    }
    EXPECT_EQ(first[0].code, extended_code(scan_right));
    EXPECT_EQ(first[0].count, 1000000000U);
    EXPECT_EQ(first[1].code, char_code('a'));
    EXPECT_EQ(first[2].code, char_code('b'));
}

// Up to the limits, counts and their total are played.
TEST(HeadlessKeyScriptTest, TheLargestCountsAndTotalPassTheCheck) {
    const std::vector<std::string> scripts = {
        "Right*1000000000",
        "Right*01000000000",
        repeated(10, "Idle*1000000000\n"),
        repeated(3, "Idle*1000000000 \"ab\"*1000000000\n") + "\"ab\"*500000000",
        repeated(20, "Down*500000000 ") + "# and no more",
    };
    for (const std::string& script : scripts) {
        std::istringstream checked(script);
        const auto error = check_key_script(checked);
        EXPECT_FALSE(error) << script << ": " << error->message("script");
        for (const std::size_t block_size : block_sizes) {
            EXPECT_FALSE(check_in_blocks(script, block_size)) << script << " in " << block_size;
        }
    }
}

// Played, a script stops at the token that takes it past the most keys, as
// its check does, with every key before that token played.
TEST(HeadlessKeyScriptTest, PlayingStopsWhereTheTotalGoesPastItsLimit) {
    const std::string script = repeated(10, "Idle*1000000000\n") + "Right\n";
    for (const std::size_t block_size : block_sizes) {
        std::istringstream input(script);
        KeyScriptReader reader(input, block_size);
        std::uint64_t keys = 0;
        while (const std::optional<StepRun> run = reader.next_run()) {
            EXPECT_EQ(run->code, idle_code);
            keys += run->count;
        }
        EXPECT_EQ(keys, key_total_limit) << block_size;
        ASSERT_TRUE(reader.error()) << block_size;
        EXPECT_EQ(reader.error()->message("keys.txt"),
                  "keys.txt:11: " + total_too_large + ": Right");
    }
}

TEST(HeadlessKeyScriptTest, RunsAreReadNoFurtherAheadThanTheyArePlayed) {
    // The program's errors may go to the end of its own script while it
    // plays, and the next read must see them.
    std::stringstream script("Space \"ab\" Right*2\n");
    KeyScriptReader reader(script);
    for (int steps = 0; steps < 5; ++steps) {
        ASSERT_TRUE(reader.next_code());
    }
    script.seekp(0, std::ios::end);
    script << "Rihgt\n";
    EXPECT_FALSE(reader.next_code());
    ASSERT_TRUE(reader.error());
    EXPECT_EQ(reader.error()->line, 2);
    EXPECT_EQ(reader.error()->token, "Rihgt");
}

}  // namespace
}  // namespace linesketch
