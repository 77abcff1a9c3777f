#include <gtest/gtest.h>

#include <array>
#include <iterator>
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
    std::array<KeyRun, 4> runs{};
    while (const std::size_t count = reader.read_runs(runs)) {
        for (std::size_t i = 0; i < count; ++i) {
            steps.insert(steps.end(), runs[i].count, step_of(runs[i].code));
        }
    }
    EXPECT_FALSE(reader.error()) << reader.error()->message("script");
    return steps;
}

// Where the full reader, token by token, finds a script wrong.
std::optional<ScriptError> check_token_by_token(const std::string& script) {
    std::istringstream input(script);
    KeyScriptReader reader(input);
    while (reader.skip_token()) {
    }
    return reader.error();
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

TEST(KeyScriptTest, TurnsTokensIntoKeyPresses) {
    const std::vector<std::pair<std::string, std::vector<ScriptStep>>> cases = {
        {"S p 5 *", {key("S"), key("p"), key("5"), key("*")}},
        {"esc ENTER Backspace tab SPACE", {key("\x1b"), key("\r"), key("\b"), key("\t"), key(" ")}},
        {"Left Right Up Down",
         {key(extended_key('K')), key(extended_key('M')), key(extended_key('H')),
          key(extended_key('P'))}},
        {"Break Idle", {break_step, idle_step}},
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

struct BadCase {
    std::string script;
    int line;
    std::string token;
    std::string problem;
};

TEST(KeyScriptTest, NamesTheLineAndTokenOfAnyMistake) {
    const std::vector<BadCase> cases = {
        {"Space\nRihgt", 2, "Rihgt", "unknown key"},
        {"\n\n\"pic", 3, "\"pic", "unclosed quote"},
        {"Right*0", 1, "Right*0", "count must be at least 1"},
        {"Right*-1", 1, "Right*-1", "count must be a whole number"},
        {"a*x", 1, "a*x", "count must be a whole number"},
        {"Down*", 1, "Down*", "missing count after *"},
        {"Up*9223372036854775808", 1, "Up*9223372036854775808", "count is too large"},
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
        std::vector<std::optional<ScriptError>> found = {check_key_script(input),
                                                         check_token_by_token(bad.script)};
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

TEST(KeyScriptTest, ALongLineIsReadAsItIsPlayed) {
    std::string line;
    for (int i = 0; i < 100000; ++i) {
        line += i % 2 == 0 ? "Left " : "\"ab\" ";
    }
    line += "\nRihgt";
    for (const bool by_runs : {false, true}) {
        std::istringstream input(line);
        KeyScriptReader reader(input);
        std::size_t steps = 0;
        std::array<KeyRun, 256> runs{};
        if (by_runs) {
            while (const std::size_t count = reader.read_runs(runs)) {
                for (std::size_t i = 0; i < count; ++i) {
                    steps += runs[i].count;
                }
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

TEST(KeyScriptTest, OverlongTokensAreRefusedWithTheirStartShown) {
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

TEST(KeyScriptTest, MessagesShowUnprintableBytesReadably) {
    const ScriptError error{4, "\x01z", "unknown key"};
    EXPECT_EQ(error.message("keys.txt"), "keys.txt:4: unknown key: \\x01z");
}

TEST(KeyScriptTest, AHugeCountIsOneRunAndIsCheckedWithoutPlayingIt) {
    const std::string script = "Right*9223372036854775807 \"ab\"*9223372036854775807";
    std::istringstream checked(script);
    EXPECT_FALSE(check_key_script(checked));

    std::istringstream played(script);
    KeyScriptReader reader(played);
    std::vector<KeyRun> first;
    std::array<KeyRun, 3> runs{};
    while (first.size() < 3) {
        const std::size_t count = reader.read_runs(runs);
        ASSERT_GT(count, 0U);
        first.insert(first.end(), runs.begin(), std::next(runs.begin(), count));
    }
    EXPECT_EQ(first[0].code, extended_code(scan_right));
    EXPECT_EQ(first[0].count, 9223372036854775807U);
    EXPECT_EQ(first[1].code, char_code('a'));
    EXPECT_EQ(first[2].code, char_code('b'));
}

TEST(KeyScriptTest, RunsAreReadNoFurtherAheadThanTheyArePlayed) {
    // The program's errors may go to the end of its own script while it
    // plays, and the next read must see them.
    std::stringstream script("Space \"ab\" Right*2\n");
    KeyScriptReader reader(script);
    std::array<KeyRun, 16> runs{};
    std::size_t steps = 0;
    while (steps < 5) {
        const std::size_t count = reader.read_runs(runs);
        ASSERT_GT(count, 0U);
        for (std::size_t i = 0; i < count; ++i) {
            steps += runs[i].count;
        }
    }
    script.seekp(0, std::ios::end);
    script << "Rihgt\n";
    EXPECT_EQ(reader.read_runs(runs), 0U);
    ASSERT_TRUE(reader.error());
    EXPECT_EQ(reader.error()->line, 2);
    EXPECT_EQ(reader.error()->token, "Rihgt");
}

}  // namespace
}  // namespace linesketch
