/*
 * Checks two pieces of input logic by their answers alone: a gate that decides whether an open
 * help screen takes an input or lets it pass, and a wait that decides when an input may answer the
 * question put after a break. The gate remembers earlier inputs, so its cases are ordered lists of
 * steps played on one object. The wait is handed the time with each call, so the tests choose the
 * milliseconds themselves and need no real delay.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/break_wait.h"
#include "platform/help_gate.h"

namespace linesketch {
namespace {

using Input = UserInput;

// The expected answer of takes() for one input, and the open state right after that same call; a
// closing click is {click, true, false}.
struct GateStep {
    Input input;
    bool taken;
    bool open_after;
};

struct GateCase {
    const char* name;
    bool open_first;
    std::vector<GateStep> steps;
};

TEST(PlatformHelpGateTest, TakesWhatClosesTheHelpAndTheRestOfItsClick) {
    const std::vector<GateCase> cases = {
        {"closed, everything passes",
         false,
         {{Input::key, false, false},
          {Input::click, false, false},
          {Input::move, false, false},
          {Input::release, false, false}}},
        {"a key closes it and goes no further",
         true,
         {{Input::key, true, false}, {Input::key, false, false}}},
        {"a click closes it; its moves and release go nowhere",
         true,
         {{Input::click, true, false},
          {Input::move, true, false},
          {Input::move, true, false},
          {Input::release, true, false},
          {Input::move, false, false},
          {Input::click, false, false}}},
        {"moves and a release from a button held before it came leave it open",
         true,
         {{Input::move, true, true}, {Input::release, true, true}, {Input::key, true, false}}},
        {"keys pass while the closing click is held, its release does not",
         true,
         {{Input::click, true, false}, {Input::key, false, false}, {Input::release, true, false}}},
        {"a new click after a lost release passes",
         true,
         {{Input::click, true, false}, {Input::click, false, false}, {Input::move, false, false}}},
    };
    for (const GateCase& test : cases) {
        // A new gate for each case, so a click still held at the end of one cannot swallow the
        // release of the next.
        HelpGate gate;
        if (test.open_first) {
            gate.open();
        }
        for (std::size_t i = 0; i < test.steps.size(); ++i) {
            const GateStep& step = test.steps[i];
            // This call moves the gate on, so it runs once per step and before is_open() is read.
            EXPECT_EQ(gate.takes(step.input), step.taken) << test.name << ", step " << i;
            EXPECT_EQ(gate.is_open(), step.open_after) << test.name << ", step " << i;
        }
    }
}

TEST(PlatformHelpGateTest, ClosedByTheHostItHoldsNoClick) {
    HelpGate gate;
    gate.open();
    EXPECT_TRUE(gate.takes(Input::click));
    // The click above closed the help and its release is still due. After this opening and the
    // host's close, that release passes, where the table's closing click has it taken.
    gate.open();
    gate.close();
    EXPECT_FALSE(gate.is_open());
    EXPECT_FALSE(gate.takes(Input::release));
}

TEST(PlatformBreakWaitTest, NothingAnswersInThePauseThenAKeyOrAClickDoes) {
    const std::uint64_t start = 1000;
    const BreakWait question(start);
    const std::uint64_t pause_end = start + break_pause_ms;
    for (const Input input : {Input::key, Input::click, Input::move, Input::release}) {
        EXPECT_FALSE(question.answers(input, start)) << static_cast<int>(input);
        // The pause excludes its end: the last millisecond before pause_end still refuses a key,
        // pause_end itself accepts it.
        EXPECT_FALSE(question.answers(input, pause_end - 1)) << static_cast<int>(input);
    }
    EXPECT_TRUE(question.answers(Input::key, pause_end));
    EXPECT_TRUE(question.answers(Input::click, pause_end + 5000));
    EXPECT_FALSE(question.answers(Input::move, pause_end + 5000));
    EXPECT_FALSE(question.answers(Input::release, pause_end + 5000));
}

TEST(PlatformBreakWaitTest, TheHostSleepsTheRestOfThePauseThenUntilSomethingComes) {
    BreakWait question(1000);
    EXPECT_TRUE(question.pausing(1000));
    EXPECT_EQ(question.wait_ms(1000), break_pause_ms);
    // 100 ms into the pause, that much less is left to sleep; from its end on the result is -1,
    // which is no duration.
    EXPECT_EQ(question.wait_ms(1100), break_pause_ms - 100);
    EXPECT_EQ(question.wait_ms(1000 + break_pause_ms), -1);
    EXPECT_FALSE(question.pausing(1000 + break_pause_ms));
}

TEST(PlatformBreakWaitTest, AStopEndsThePause) {
    BreakWait question(1000);
    question.end_pause();
    EXPECT_FALSE(question.pausing(1001));
    EXPECT_EQ(question.wait_ms(1001), -1);
    EXPECT_TRUE(question.answers(Input::key, 1001));
}

}  // namespace
}  // namespace linesketch
