#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/terminal/terminal_host.h"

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

TEST(TerminalProbeTest, AsksForKittyGraphicsBeforeTheAttributes) {
    const std::string queries(probe_queries());
    EXPECT_EQ(queries.find("\x1b_G"), 0U);
    EXPECT_EQ(queries.substr(queries.size() - 3), "\x1b[c");
}

}  // namespace
}  // namespace linesketch
