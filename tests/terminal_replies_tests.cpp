#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/process.h"

namespace linesketch {
namespace {

using testing::read_file;
using testing::TemporaryDirectory;

// What the terminal may send that nobody typed, with its bytes in pieces;
// an empty piece is a pause far longer than the Esc wait.
struct RepliesCase {
    const char* name;
    std::vector<std::string> pieces;
};

const std::string picture =
    "LINE ( 160 , 100 ) - ( 165 , 100 ), 13\r\nLINE ( 165 , 105 ) - ( 175 , 105 ), 13\r\n";

// Opens the picture with linesketch --terminal in tmux, sends the pieces
// into the pane, then saves as NEW.BAS and ends with Esc; gives NEW.BAS.
std::string saved_after(const RepliesCase& replies) {
    TemporaryDirectory directory;
    testing::write_file(directory.path() / "PIC.BAS", picture);
    std::vector<std::string> arguments = {
        "/bin/sh", std::string(LINESKETCH_SOURCE_DIR) + "/tests/support/terminal_replies.sh",
        LINESKETCH_BINARY};
    for (std::size_t i = 0; i < replies.pieces.size(); ++i) {
        if (replies.pieces[i].empty()) {
            arguments.emplace_back("pause");
            continue;
        }
        const std::string file = "piece-" + std::to_string(i);
        testing::write_file(directory.path() / file, replies.pieces[i]);
        arguments.push_back(file);
    }
    const auto result = testing::run_process(arguments, directory.path());
    EXPECT_EQ(result.status, 0) << replies.name << ": " << result.out << result.err;
    EXPECT_EQ(result.out, "linesketch exited with 0\n") << replies.name << ": " << result.err;
    return read_file(directory.path() / "NEW.BAS");
}

class TerminalRepliesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::access("/usr/bin/tmux", X_OK) != 0) {
            GTEST_SKIP() << "tmux is not installed (apt-get install tmux)";
        }
    }
};

TEST_F(TerminalRepliesTest, ACTypedClearsThePicture) {
    // The session can tell: a c that is typed clears what was opened.
    EXPECT_NE(saved_after({"a typed c", {"c"}}), picture);
}

TEST_F(TerminalRepliesTest, NothingTheTerminalSendsOfItsOwnIsTyped) {
    const std::string many_c(5000, 'c');
    const std::vector<RepliesCase> cases = {
        {"mouse reports left on by another program",
         {"\033[M cc\033[M#cC", "\033[<0;66;99M\033[<0;66;99m\033[32;99;67M"}},
        {"an answer split by more than the Esc wait", {"\033[?62;4", "", "c"}},
        {"a dcs answer split after its ESC P", {"\033P", "", "1$rc\033\\"}},
        {"strings longer than 4096 bytes",
         {"\033]0;" + many_c + "\007", "\033_G" + many_c + "\033\\",
          "\033P1$r" + many_c + "\033\\"}},
        {"8-bit controls",
         {"\233?62;4c\2350;cc\234\2201$rc\234\237Gi=1;cc\234",
          "\302\233?1;2c\302\2350;cc\302\234"}},
    };
    for (const RepliesCase& replies : cases) {
        EXPECT_EQ(saved_after(replies), picture) << replies.name;
    }
}

// F4 (ESC O S), which does nothing, with its last byte held up by a slow
// link: never Alt+O and an S, which would open the save prompt.
TEST_F(TerminalRepliesTest, AKeyHeldUpAfterEscOIsStillThatKey) {
    EXPECT_EQ(saved_after({"f4 split after ESC O", {"\033O", "", "S"}}), picture);
}

}  // namespace
}  // namespace linesketch
