#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "hosts/terminal/terminal_probe.h"

namespace linesketch {
namespace {

struct ProbeCase {
    const char* name;
    std::string answers;
    bool kitty_graphics;
    bool sixel;
    bool complete;
};

TEST(TerminalProbeTest, TellsTheModesFromTheTerminalsAnswers) {
    const std::vector<ProbeCase> cases = {
        {"nothing yet", "", false, false, false},
        {"plain terminal", "\x1b[?1;2c", false, false, true},
        {"sixel", "\x1b[?62;4;6;22c", false, true, true},
        {"sixel last", "\x1b[?64;1;2;6;9;15;4c", false, true, true},
        {"a 4 inside a number is not sixel", "\x1b[?64;14;24c", false, false, true},
        {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;c", true, false, true},
        {"kitty refuses", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;c", false, false, true},
        {"kitty reply without attributes yet", "\x1b_Gi=31;OK\x1b\\", true, false, false},
        {"attributes cut short", "\x1b[?62;4", false, false, false},
        {"a key typed before the answers", "x\x1b[A\x1b[?1;2c", false, false, true},
    };
    for (const ProbeCase& test : cases) {
        const ProbeAnswers answers = parse_probe_answers(test.answers);
        EXPECT_EQ(answers.kitty_graphics, test.kitty_graphics) << test.name;
        EXPECT_EQ(answers.sixel, test.sixel) << test.name;
        EXPECT_EQ(answers.complete, test.complete) << test.name;
    }
}

TEST(TerminalProbeTest, TakesTheCellsSizeWhereTheTerminalTellsIt) {
    struct CellCase {
        const char* name;
        std::string answers;
        int width;
        int height;
    };
    const std::vector<CellCase> cases = {
        {"told", "\x1b[6;20;10t\x1b[?62;4c", 10, 20},
        {"after kitty's reply", "\x1b_Gi=31;OK\x1b\\\x1b[6;16;8t\x1b[?62c", 8, 16},
        {"not told", "\x1b[?62;4c", 0, 0},
        {"a window report of another kind", "\x1b[4;800;1280t\x1b[8;50;160t\x1b[?62c", 0, 0},
        {"cut short", "\x1b[6;20;1", 0, 0},
        {"a zero", "\x1b[6;0;10t\x1b[?62c", 0, 0},
        {"numbers too long", "\x1b[6;123456;10t\x1b[?62c", 0, 0},
    };
    for (const CellCase& test : cases) {
        const ProbeAnswers answers = parse_probe_answers(test.answers);
        EXPECT_EQ(answers.cell_width, test.width) << test.name;
        EXPECT_EQ(answers.cell_height, test.height) << test.name;
    }
}

TEST(TerminalProbeTest, TakesSgrPixelsWhereTheTerminalHasTheMode) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"\x1b[?1016;1$y\x1b[?62c", true},  {"\x1b[?1016;2$y\x1b[?62c", true},
        {"\x1b[?1016;0$y\x1b[?62c", false}, {"\x1b[?1016;4$y\x1b[?62c", false},
        {"\x1b[?1006;2$y\x1b[?62c", false}, {"\x1b[?62c", false},
    };
    for (const auto& [answers, known] : cases) {
        EXPECT_EQ(parse_probe_answers(answers).sgr_pixels, known) << answers.substr(1);
    }
}

TEST(TerminalProbeTest, TakesTheLargestSixelImageWhereTheTerminalTellsIt) {
    struct LargestCase {
        const char* name;
        std::string answers;
        int width;
        int height;
    };
    const std::vector<LargestCase> cases = {
        {"xterm's", "\x1b[?2;0;1000;1000S\x1b[?63;4c", 1000, 1000},
        {"not square", "\x1b[?2;0;2048;1600S\x1b[?63;4c", 2048, 1600},
        {"not told", "\x1b[?63;4c", 0, 0},
        {"a failure", "\x1b[?2;3;0S\x1b[?63;4c", 0, 0},
        {"the colour registers' answer", "\x1b[?1;0;256S\x1b[?63;4c", 0, 0},
        {"cut short", "\x1b[?2;0;1000;10", 0, 0},
    };
    for (const LargestCase& test : cases) {
        const ProbeAnswers answers = parse_probe_answers(test.answers);
        EXPECT_EQ(answers.sixel_most_width, test.width) << test.name;
        EXPECT_EQ(answers.sixel_most_height, test.height) << test.name;
    }
}

TEST(TerminalProbeTest, AsksForKittyGraphicsBeforeTheAttributes) {
    const std::string queries(probe_queries());
    EXPECT_EQ(queries.find("\x1b_G"), 0U);
    EXPECT_EQ(queries.substr(queries.size() - 3), "\x1b[c");
    EXPECT_NE(queries.find("\x1b[16t"), std::string::npos);
    EXPECT_NE(queries.find("\x1b[?1016$p"), std::string::npos);
    EXPECT_NE(queries.find("\x1b[?2;1;0S"), std::string::npos);
}

}  // namespace
}  // namespace linesketch
