#include <gtest/gtest.h>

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
        {"", {}},
    };
    for (const auto& [script, steps] : cases) {
        EXPECT_EQ(play(script), steps) << script;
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
    };
    for (const BadCase& bad : cases) {
        std::istringstream input(bad.script);
        const auto error = check_key_script(input);
        ASSERT_TRUE(error) << bad.script;
        EXPECT_EQ(error->line, bad.line) << bad.script;
        EXPECT_EQ(error->token, bad.token) << bad.script;
        EXPECT_EQ(error->problem, bad.problem) << bad.script;
    }
}

TEST(KeyScriptTest, ALongLineIsReadAsItIsPlayed) {
    std::string line;
    for (int i = 0; i < 100000; ++i) {
        line += i % 2 == 0 ? "Left " : "\"ab\" ";
    }
    line += "\nRihgt";
    std::istringstream input(line);
    KeyScriptReader reader(input);
    std::size_t steps = 0;
    while (reader.next()) {
        ++steps;
    }
    EXPECT_EQ(steps, 150000U);
    ASSERT_TRUE(reader.error());
    EXPECT_EQ(reader.error()->line, 2);
    EXPECT_EQ(reader.error()->token, "Rihgt");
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

TEST(KeyScriptTest, AHugeCountIsCheckedWithoutPlayingIt) {
    std::istringstream input("Right*9223372036854775807 Esc");
    EXPECT_FALSE(check_key_script(input));
}

}  // namespace
}  // namespace linesketch
