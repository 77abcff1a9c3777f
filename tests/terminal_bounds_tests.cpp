// linesketch --terminal in a pseudo-terminal that the test holds, so that
// the test can be the terminal no real one would be: one that never reads,
// one that tells an absurd size, one that says it is dumb.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/named_case.h"
#include "support/process.h"
#include "support/terminal_pty.h"

namespace linesketch {
namespace {

namespace fs = std::filesystem;
using testing::Ending;
using testing::PtyProgram;
using testing::read_file;
using testing::Stream;
using testing::TemporaryDirectory;

// A generous bound on an ending that should come at once: only a program
// that does not end at all fails it.
constexpr int ending_timeout_ms = 10000;

// The terminal answers of the start-up queries: kitty graphics, sixel.
const std::string kitty_answers = "\x1b_Gi=31;OK\x1b\\\x1b[?62;c";
const std::string sixel_answers = "\x1b[?62;4;22c";
// The last of the start-up queries, the primary device attributes.
const std::string attributes_query = "\x1b[c";
const std::string alternate_screen = "\x1b[?1049h";
// The start of a kitty image that is sent and shown.
const std::string kitty_image = "\x1b_Ga=T";

std::vector<std::string> run_environment(const fs::path& directory) {
    // A sanitized program that a bound fails to hold is stopped at 1 GiB.
    return {"TERM=xterm-256color", "XDG_STATE_HOME=" + (directory / "state").string(),
            "ASAN_OPTIONS=detect_leaks=0:hard_rss_limit_mb=1024"};
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> environment;
    Stream input;
    Stream output;
    std::string reason;
};
using testing::PrintTo;

TEST(TerminalRefusalTest, RefusesWhereItCannotDrawAndSendsNothing) {
    const std::vector<RefusalCase> cases = {
        {"dumb",
         {"TERM=dumb"},
         Stream::terminal,
         Stream::terminal,
         "TERM is dumb: the terminal cannot move its cursor"},
        {"no TERM",
         {"TERM"},
         Stream::terminal,
         Stream::terminal,
         "TERM is not set, so nothing says that the terminal can move its cursor"},
        {"empty TERM",
         {"TERM="},
         Stream::terminal,
         Stream::terminal,
         "TERM is not set, so nothing says that the terminal can move its cursor"},
        {"input", {}, Stream::other, Stream::terminal, "standard input is not a terminal"},
        {"output", {}, Stream::terminal, Stream::other, "standard output is not a terminal"},
        {"neither",
         {},
         Stream::other,
         Stream::other,
         "neither standard input nor standard output is a terminal"},
    };
    for (const RefusalCase& test : cases) {
        TemporaryDirectory directory;
        std::vector<std::string> environment = run_environment(directory.path());
        environment.insert(environment.end(), test.environment.begin(), test.environment.end());
        PtyProgram program(directory.path(), {{LINESKETCH_BINARY, "--terminal"},
                                              environment,
                                              {24, 80, 0, 0},
                                              test.input,
                                              test.output});
        const auto ending = program.wait_for_end(ending_timeout_ms, true);
        ASSERT_TRUE(ending.has_value()) << test.name << ": it did not refuse";
        EXPECT_EQ(ending->status, 1) << test.name;
        EXPECT_EQ(read_file(directory.path() / "err.txt"),
                  "linesketch: cannot draw in the terminal: " + test.reason + "\n")
            << test.name;
        program.read_some(0);
        EXPECT_EQ(program.output(), "") << test.name;
        EXPECT_EQ(read_file(directory.path() / "out.txt"), "") << test.name;
    }
}

// A terminal that stops reading (a frozen link, a stopped terminal) holds
// every write back once its buffer is full; the endings still end.
TEST(TerminalBoundsTest, EndsOnSignalsWhileTheTerminalReadsNothing) {
    for (const int number : {SIGTERM, SIGHUP}) {
        TemporaryDirectory directory;
        // With kitty graphics at scale 4 the first picture alone, 4 MiB, is
        // far more than the kernel buffers for a terminal.
        PtyProgram program(directory.path(), {{LINESKETCH_BINARY, "--terminal"},
                                              run_environment(directory.path()),
                                              {24, 80, 1280, 816}});
        ASSERT_TRUE(program.read_until(attributes_query)) << program.output();
        ASSERT_TRUE(program.type(kitty_answers));
        // Once the picture has begun, nothing more is read.
        ASSERT_TRUE(program.read_until(kitty_image)) << program.output();
        program.signal(number);
        const auto ending = program.wait_for_end(ending_timeout_ms, false);
        ASSERT_TRUE(ending.has_value()) << number << ": still running";
        EXPECT_EQ(ending->status, 0) << number << read_file(directory.path() / "err.txt");
    }
}

struct PixelCase {
    const char* name;
    std::string answers;
};

// A terminal that says its window is 65535 x 65535 pixels, in kitty or
// sixel graphics: the picture is drawn at a bounded scale, so that memory
// stays small and Esc ends the program at once.
TEST(TerminalBoundsTest, AnAbsurdPixelSizeCostsBoundedMemory) {
    constexpr long peak_bound_kib = 128L * 1024;
    for (const PixelCase& test :
         {PixelCase{"kitty", kitty_answers}, PixelCase{"sixel", sixel_answers}}) {
        TemporaryDirectory directory;
        PtyProgram program(directory.path(), {{LINESKETCH_BINARY, "--terminal"},
                                              run_environment(directory.path()),
                                              {24, 80, 65535, 65535}});
        ASSERT_TRUE(program.read_until(attributes_query)) << test.name;
        ASSERT_TRUE(program.type(test.answers)) << test.name;
        ASSERT_TRUE(program.read_until(alternate_screen)) << test.name;
        ASSERT_TRUE(program.type("\x1b")) << test.name;
        const auto ending = program.wait_for_end(ending_timeout_ms, true);
        ASSERT_TRUE(ending.has_value()) << test.name << ": Esc did not end it";
        EXPECT_EQ(ending->status, 0) << test.name << read_file(directory.path() / "err.txt");
        EXPECT_LT(ending->peak_kib, peak_bound_kib) << test.name;
    }
}

// The furthest cell a report can name, clicked on a terminal of one cell
// of 65535 x 65535 pixels: the click goes to the picture's corner, and the
// arithmetic on the way overflows nothing.
TEST(TerminalBoundsTest, AClickOnTheFurthestCellOfAnAbsurdCellEndsWell) {
    TemporaryDirectory directory;
    PtyProgram program(directory.path(), {{LINESKETCH_BINARY, "--terminal"},
                                          run_environment(directory.path()),
                                          {1, 1, 65535, 65535}});
    ASSERT_TRUE(program.read_until(attributes_query));
    ASSERT_TRUE(program.type(kitty_answers));
    ASSERT_TRUE(program.read_until(alternate_screen));
    // Space there, Left, Space: a segment from the corner.
    ASSERT_TRUE(program.type("\x1b[<2;99999;99999M\x1b[<2;99999;99999m\x1b[D spic\r\x1b"));
    const auto ending = program.wait_for_end(ending_timeout_ms, true);
    ASSERT_TRUE(ending.has_value());
    EXPECT_EQ(ending->status, 0) << read_file(directory.path() / "err.txt");
    EXPECT_EQ(read_file(directory.path() / "PIC.BAS"),
              "LINE ( 315 , 195 ) - ( 310 , 195 ), 13\r\n");
}

// A paste of millions of keys waits in the terminal, not in the program:
// the program reads only while a few thousand keys wait, so its memory
// stays what it is without the paste. Ctrl+C after the paste still breaks.
TEST(TerminalBoundsTest, AHugePasteWaitsInTheTerminal) {
    constexpr long peak_bound_kib = 60L * 1024;
    TemporaryDirectory directory;
    PtyProgram program(
        directory.path(),
        {{LINESKETCH_BINARY, "--terminal"}, run_environment(directory.path()), {24, 80, 0, 0}});
    ASSERT_TRUE(program.read_until(alternate_screen));
    // x is a key with no effect: the paste costs only its keys.
    constexpr std::size_t paste_keys = 12'000'000;
    ASSERT_TRUE(program.type(std::string(paste_keys, 'x'), 100000));
    ASSERT_TRUE(program.type("\x03"));
    // The break asks for a key once its pause is over; any will do.
    std::optional<Ending> ending;
    for (int tries = 0; tries < 200 && !ending; ++tries) {
        program.type("x");
        ending = program.wait_for_end(100, true);
    }
    ASSERT_TRUE(ending.has_value()) << "the break did not end it";
    EXPECT_EQ(ending->status, 0) << read_file(directory.path() / "err.txt");
    EXPECT_LT(ending->peak_kib, peak_bound_kib);
}

}  // namespace
}  // namespace linesketch
