#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/palette.h"
#include "support/png_reader.h"
#include "support/process.h"
#include "support/terminal_decoder.h"
#include "support/terminal_pty.h"

namespace linesketch {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TemporaryDirectory;

// linesketch --terminal in a real terminal: a tmux server of its own, typed
// into with send-keys and read back with capture-pane, as a user would see it.
class TerminalSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::access("/usr/bin/tmux", X_OK) != 0) {
            GTEST_SKIP() << "tmux is not installed (apt-get install tmux)";
        }
    }

    // Plays keys (tmux key names) in a terminal of that size, then ends the
    // program as ending says: Escape, TERM, HUP, break, break-TERM,
    // break-HUP (the signal as soon as the break asks for a key), pause-TERM,
    // pause-HUP (the signal once the break's short pause is over) or KILL.
    void play(int columns, int rows, const std::string& keys, const std::string& ending) {
        const auto result = testing::run_process(
            {"/bin/sh", std::string(LINESKETCH_SOURCE_DIR) + "/tests/support/terminal_session.sh",
             LINESKETCH_BINARY, std::to_string(columns), std::to_string(rows), keys, ending},
            directory.path());
        ASSERT_EQ(result.status, 0) << result.out << result.err;
        if (ending == "KILL") {
            // Nothing of the program runs after SIGKILL, to give anything back.
            EXPECT_EQ(result.out, "linesketch exited with 137\n") << result.err;
            return;
        }
        EXPECT_EQ(result.out, "linesketch exited with 0\n") << result.err;
        // The terminal is given back as it was: its settings, the main screen.
        EXPECT_EQ(read_file(directory.path() / "stty-after.txt"),
                  read_file(directory.path() / "stty-before.txt"))
            << ending;
        EXPECT_EQ(read_file(directory.path() / "alternate.txt"), "0\n") << ending;
        // The title is the one the shell set, not what the program sent.
        EXPECT_EQ(read_file(directory.path() / "title-after.txt"), "the user's title\n") << ending;
        // The mouse reported while the program ran (any button, buttons with
        // their drags, in SGR form), and no longer once it ended.
        EXPECT_EQ(read_file(directory.path() / "mouse-during.txt"), "1 1 1\n") << ending;
        EXPECT_EQ(read_file(directory.path() / "mouse-after.txt"), "0 0 0\n") << ending;
        pane = testing::decode_cells(read_file(directory.path() / "pane.txt"), columns, rows);
    }

    // The headless screen of the same keys, in the palette's colours.
    testing::RgbImage headless_screen(const std::string& script) {
        TemporaryDirectory headless;
        testing::write_file(headless.path() / "keys.txt", script);
        const auto played = testing::run_process(
            {LINESKETCH_BINARY, "--headless", "--keys", "keys.txt", "--screenshot", "shot.png"},
            headless.path());
        EXPECT_EQ(played.status, 0) << played.err;
        const auto shot = testing::read_indexed_png(headless.path() / "shot.png");
        testing::RgbImage image(320, 200);
        if (shot) {
            for (int y = 0; y < 200; ++y) {
                for (int x = 0; x < 320; ++x) {
                    image.set(x, y,
                              shot->palette[shot->indices[static_cast<std::size_t>(y) * 320 +
                                                          static_cast<std::size_t>(x)]]);
                }
            }
        }
        return image;
    }

    // The drawings kept in the session's state folder, by name.
    std::vector<fs::path> kept_files() const {
        return testing::kept_drawings(directory.path() / "state");
    }

    TemporaryDirectory directory;
    testing::TerminalGrid pane;
};

// Two segments, as a save of them writes them.
const std::string two_segment_keys = "Space Right Space Down Space Right Right Space";
const std::string two_segments =
    "LINE ( 160 , 100 ) - ( 165 , 100 ), 13\r\nLINE ( 165 , 105 ) - ( 175 , 105 ), 13\r\n";

TEST_F(TerminalSessionTest, AtFullSizeItShowsEveryPixelAndSavesTheSameFile) {
    play(320, 100, "Space Right Right Right Right Right Right Right Right Space Down S p i c Enter",
         "Escape");
    EXPECT_EQ(read_file(directory.path() / "PIC.BAS"),
              "LINE ( 160 , 100 ) - ( 200 , 100 ), 13\r\n");
    const testing::RgbImage shown = testing::cells_to_pixels(pane, 1, 1);
    const testing::RgbImage expected = headless_screen("Space Right*8 Space Down S p i c Enter");
    ASSERT_EQ(shown.width, 320);
    ASSERT_EQ(shown.height, 200);
    int wrong = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            wrong += shown.at(x, y) == expected.at(x, y) ? 0 : 1;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(TerminalSessionTest, At80By24TheStatusLineReadsAndTheCursorShows) {
    play(80, 24, "Right Right Down", "Escape");
    EXPECT_NE(pane.text(0).find("X:  170   Y:  105"), std::string::npos) << pane.text(0);
    // The light-red cursor is one pixel; some cell half must show its colour.
    const Rgb light_red = default_palette()[12];
    const testing::RgbImage halves = testing::cells_to_halves(pane);
    int cursor_halves = 0;
    for (int y = 2; y < halves.height; ++y) {
        for (int x = 0; x < halves.width; ++x) {
            cursor_halves += halves.at(x, y) == light_red ? 1 : 0;
        }
    }
    EXPECT_EQ(cursor_halves, 1);
}

// Where the terminal has a row to spare under the picture, a failed save
// says why there too, not only in the title (which tmux keeps) and after
// the program ends.
TEST_F(TerminalSessionTest, AFailedSavesReasonShowsInTheRowUnderThePicture) {
    // A folder where the picture would go: the save cannot replace it.
    fs::create_directory(directory.path() / "NEW.BAS");
    // Half cells: 160 x 50, a row above and one below.
    play(160, 52, "S n e w Enter", "Escape");
    const std::string err = read_file(directory.path() / "err.txt");
    ASSERT_NE(err.find("linesketch: not saved: "), std::string::npos) << err;
    const std::string reason = err.substr(0, err.find('\n'));
    EXPECT_EQ(pane.text(51).substr(0, reason.size()), reason) << pane.text(51);
    for (int row = 0; row < 51; ++row) {
        EXPECT_EQ(pane.text(row).find("not saved"), std::string::npos) << row;
    }
}

// Half cells stand in the middle of a larger terminal: the text row of the
// status line, and the picture under it, start 10 columns and 5 rows in.
TEST_F(TerminalSessionTest, InHalfCellsThePictureStandsInTheMiddle) {
    play(180, 60, "Right Right Down", "Escape");
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(pane.text(row), std::string(180, ' ')) << row;
    }
    EXPECT_EQ(pane.text(5).find("X:  170   Y:  105"), 10U) << pane.text(5);
    EXPECT_EQ(pane.text(55), std::string(180, ' '));
    // The cursor's light red, 5 and 2 cells in from the picture's top left.
    const Rgb light_red = default_palette()[12];
    const testing::RgbImage halves = testing::cells_to_halves(pane);
    int left = halves.width;
    int top = halves.height;
    for (int y = 0; y < halves.height; ++y) {
        for (int x = 0; x < halves.width; ++x) {
            if (halves.at(x, y) == light_red) {
                left = std::min(left, x);
                top = std::min(top, y);
            }
        }
    }
    EXPECT_EQ(left, 10 + 170 / 2);
    EXPECT_EQ(top, 2 * 5 + 105 / 2);
}

// A terminal whose cells cannot show the 40 columns of text says so in one
// line instead of blocks nobody could read.
TEST_F(TerminalSessionTest, ATerminalTooSmallForTheTextSaysSoInOneLine) {
    play(30, 8, "Right", "Escape");
    EXPECT_EQ(pane.text(0), "Too small: needs 40 x 2 cells ");
    for (int row = 1; row < 8; ++row) {
        EXPECT_EQ(pane.text(row), std::string(30, ' ')) << row;
    }
}

TEST_F(TerminalSessionTest, EveryEndingGivesTheTerminalBack) {
    // Esc was played above; Ctrl+C asks for a key first, and a signal while
    // it asks ends the program as a key does.
    for (const char* ending :
         {"TERM", "HUP", "break", "break-TERM", "break-HUP", "pause-TERM", "pause-HUP"}) {
        play(80, 24, "Space Right", ending);
    }
}

TEST_F(TerminalSessionTest, EveryEndingKeepsTheUnsavedDrawingAndSaysWhere) {
    for (const char* ending :
         {"Escape", "TERM", "HUP", "break", "break-TERM", "break-HUP", "pause-TERM", "pause-HUP"}) {
        fs::remove_all(directory.path() / "state");
        play(80, 24, two_segment_keys, ending);
        const auto kept = kept_files();
        ASSERT_EQ(kept.size(), 1U) << ending;
        EXPECT_EQ(read_file(kept[0]), two_segments) << ending;
        // Once the terminal is back, one line names the file.
        EXPECT_EQ(read_file(directory.path() / "err.txt"),
                  "linesketch: 2 segments were not saved; kept in " + kept[0].string() + "\n")
            << ending;
        // Nothing else stays in the folder: no journal, no lock.
        EXPECT_EQ(testing::directory_names(kept[0].parent_path()).size(), 1U) << ending;
    }
}

TEST_F(TerminalSessionTest, AfterASaveWithNothingNewNothingIsKept) {
    play(80, 24, two_segment_keys + " S p i c Enter Right", "Escape");
    EXPECT_EQ(read_file(directory.path() / "PIC.BAS"), two_segments);
    EXPECT_TRUE(kept_files().empty());
    EXPECT_EQ(read_file(directory.path() / "err.txt"), "");
}

TEST_F(TerminalSessionTest, AKilledSessionsDrawingIsKeptAtTheNextStart) {
    play(80, 24, two_segment_keys, "KILL");
    EXPECT_TRUE(kept_files().empty());
    // Any next start that keeps drawings finds it, here a headless one.
    const auto next = testing::run_process(
        {LINESKETCH_BINARY, "--headless", "--keep-unsaved=yes", "--keys", "/dev/null"},
        directory.path(), {}, {"XDG_STATE_HOME=" + (directory.path() / "state").string()});
    EXPECT_EQ(next.status, 0) << next.err;
    const auto kept = kept_files();
    ASSERT_EQ(kept.size(), 1U) << next.err;
    EXPECT_EQ(read_file(kept[0]), two_segments);
    EXPECT_EQ(next.err,
              "linesketch: 2 segments were not saved; kept in " + kept[0].string() + "\n");
    // The kept file opens like any picture.
    const auto opened = testing::run_process(
        {LINESKETCH_BINARY, "--headless", "--screenshot", "kept.png", kept[0].string()},
        directory.path());
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(opened.err, "");
}

// An interactive shell with job control in a tmux server of its own, typed
// into and read back as a user would, for what the shell does around the
// program: Ctrl+Z, fg, kill.
class ShellSession {
  public:
    ShellSession(const fs::path& directory, int columns, int rows)
        : directory_(directory), socket_("linesketch-jobs-" + std::to_string(::getpid())) {
        testing::write_file(directory / "tmux.conf",
                            "set -g status off\nset -g default-terminal tmux-256color\n");
        tmux({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows),
              "PS1='PROMPT$ ' exec bash --norc --noprofile -i"});
    }
    ShellSession(const ShellSession&) = delete;
    ShellSession& operator=(const ShellSession&) = delete;
    ~ShellSession() { tmux({"kill-server"}); }

    // Types text as it stands, then Enter.
    void run(const std::string& line) {
        tmux({"send-keys", "-l", line});
        tmux({"send-keys", "Enter"});
    }
    // Presses keys by their tmux names.
    void press(const std::vector<std::string>& keys) {
        for (const std::string& key : keys) {
            tmux({"send-keys", key});
        }
    }
    // Sends bytes as the terminal would, a mouse report among them.
    void send_bytes(const std::string& bytes) {
        std::vector<std::string> arguments = {"send-keys", "-H"};
        for (const char c : bytes) {
            static constexpr char digits[] = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(c);
            arguments.push_back({digits[byte >> 4], digits[byte & 15]});
        }
        tmux(arguments);
    }
    std::string screen() { return tmux({"capture-pane", "-p"}); }
    // Which of the mouse's modes are on: any, buttons with drags, SGR.
    std::string mouse_modes() {
        return show("#{mouse_any_flag} #{mouse_button_flag} #{mouse_sgr_flag}");
    }
    std::string show(const std::string& format) { return tmux({"display", "-p", format}); }

    // Waits up to 20 s for what the pane shows to hold; true once it does.
    bool wait_until(const std::function<bool()>& holds) {
        for (int tries = 0; tries < 400; ++tries) {
            if (holds()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return holds();
    }
    bool wait_for_text(const std::string& text) {
        return wait_until([&] { return screen().find(text) != std::string::npos; });
    }
    bool wait_for_file(const std::string& name) {
        return wait_until([&] { return !read_file(directory_ / name).empty(); });
    }
    // The shell's prompt again, on the main screen.
    bool wait_for_shell() {
        return wait_until([&] {
            // The pane's lines come without their trailing spaces.
            std::string text = screen();
            text.erase(text.find_last_not_of('\n') + 1);
            return show("#{alternate_on}") == "0\n" && text.ends_with("PROMPT$");
        });
    }
    // The program's picture, on the alternate screen, with its status line.
    bool wait_for_picture(const std::string& status) {
        return wait_until([&] {
            return show("#{alternate_on}") == "1\n" && screen().find(status) != std::string::npos;
        });
    }
    // The program that the shell runs in the pane.
    pid_t program() {
        std::string shell = show("#{pane_pid}");
        shell.pop_back();  // the line's end
        const auto found = testing::run_process({"/usr/bin/pgrep", "-P", shell}, directory_);
        return static_cast<pid_t>(std::atoi(found.out.c_str()));
    }

  private:
    std::string tmux(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"/usr/bin/tmux", "-L", socket_, "-f", "tmux.conf"});
        return testing::run_process(arguments, directory_).out;
    }

    fs::path directory_;
    std::string socket_;
};

class TerminalJobTest : public TerminalSessionTest {
  protected:
    // The shell at its prompt, with a title of the user's own, and its
    // terminal settings in stty-before.txt.
    void SetUp() override {
        TerminalSessionTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (::access("/usr/bin/bash", X_OK) != 0) {
            GTEST_SKIP() << "bash is not installed";
        }
        shell = std::make_unique<ShellSession>(directory.path(), 80, 24);
        ASSERT_TRUE(shell->wait_for_shell()) << shell->screen();
        shell->run("printf '\\033]2;%s\\007' \"the user's title\"; stty -a >stty-before.txt");
        ASSERT_TRUE(shell->wait_for_file("stty-before.txt"));
    }

    void start() {
        shell->run("XDG_STATE_HOME='" + (directory.path() / "state").string() +
                   "' ASAN_OPTIONS=detect_leaks=0 '" + LINESKETCH_BINARY +
                   "' --terminal 2>err.txt");
        ASSERT_TRUE(shell->wait_for_picture("X:  160   Y:  100")) << shell->screen();
    }

    // The program is stopped and the shell has the terminal back just as
    // the program found it: its prompt on the main screen, its settings and
    // its title.
    void expect_stopped(const std::string& how) {
        ASSERT_TRUE(shell->wait_for_shell()) << how << '\n' << shell->screen();
        EXPECT_NE(shell->screen().find("Stopped"), std::string::npos) << how;
        fs::remove(directory.path() / "stty-stopped.txt");
        shell->run("stty -a >stty-stopped.txt");
        ASSERT_TRUE(shell->wait_for_file("stty-stopped.txt")) << how;
        EXPECT_EQ(read_file(directory.path() / "stty-stopped.txt"),
                  read_file(directory.path() / "stty-before.txt"))
            << how;
        EXPECT_EQ(shell->show("#{pane_title}"), "the user's title\n") << how;
        // The shell gets no mouse reports while the program is stopped.
        EXPECT_EQ(shell->mouse_modes(), "0 0 0\n") << how;
    }

    // The program has ended with that status, the terminal given back.
    void expect_ended(int status) {
        ASSERT_TRUE(shell->wait_for_shell()) << shell->screen();
        shell->run("echo $? >status.txt");
        ASSERT_TRUE(shell->wait_for_file("status.txt"));
        EXPECT_EQ(read_file(directory.path() / "status.txt"), std::to_string(status) + "\n");
        EXPECT_EQ(shell->show("#{pane_title}"), "the user's title\n");
    }

    void stop_then_go_on(const std::function<void()>& stop, const char* how);

    std::unique_ptr<ShellSession> shell;
};

// Draws a segment, stops the program as stop does, brings it back with fg,
// and draws on: the picture is drawn again and both segments are saved.
void TerminalJobTest::stop_then_go_on(const std::function<void()>& stop, const char* how) {
    start();
    shell->press({"Space", "Right", "Space"});
    ASSERT_TRUE(shell->wait_for_picture("X:  165   Y:  100"));
    stop();
    expect_stopped(how);
    shell->run("fg");
    // The whole picture is drawn again, and the drawing goes on from it.
    ASSERT_TRUE(shell->wait_for_picture("X:  165   Y:  100")) << shell->screen();
    EXPECT_TRUE(shell->wait_until([this] { return shell->mouse_modes() == "1 1 1\n"; })) << how;
    shell->press(
        {"Down", "Space", "Right", "Right", "Space", "s", "p", "i", "c", "Enter", "Escape"});
    expect_ended(0);
    EXPECT_EQ(read_file(directory.path() / "PIC.BAS"), two_segments);
}

TEST_F(TerminalJobTest, CtrlZStopsTheProgramAndFgGoesOnWhereItWas) {
    stop_then_go_on([this] { shell->press({"C-z"}); }, "Ctrl+Z");
}

TEST_F(TerminalJobTest, SigtstpFromOutsideStopsItAsCtrlZDoes) {
    stop_then_go_on(
        [this] {
            const pid_t program = shell->program();
            ASSERT_GT(program, 0);
            ::kill(program, SIGTSTP);
        },
        "kill -TSTP");
}

// Whether the kernel has the process stopped.
bool is_stopped(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t name_end = stat.rfind(')');
    return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] == 'T';
}

// A stop the program cannot catch (kill -STOP) lets the shell take the
// terminal with the picture still on it; a continue and a SIGTSTP then find
// the program in the background. It gives the terminal back and stops,
// once: one fg brings it back.
TEST_F(TerminalJobTest, AStopThatFindsItInTheBackgroundTakesOneFg) {
    start();
    shell->press({"Space", "Right", "Space"});
    ASSERT_TRUE(shell->wait_for_picture("X:  165   Y:  100"));
    const pid_t program = shell->program();
    ASSERT_GT(program, 0);
    ::kill(program, SIGSTOP);
    // The shell's prompt, over the picture that nothing gave back.
    ASSERT_TRUE(shell->wait_until([this] {
        const std::string text = shell->screen();
        return text.find("Stopped") != std::string::npos &&
               text.find("\nPROMPT$") != std::string::npos;
    })) << shell->screen();
    ::kill(program, SIGCONT);
    ::kill(program, SIGTSTP);
    ASSERT_TRUE(shell->wait_until(
        [&] { return is_stopped(program) && shell->show("#{alternate_on}") == "0\n"; }));
    // The shell, which saw no change, says so at its next prompt.
    shell->press({"Enter"});
    expect_stopped("a stop in the background");
    shell->run("fg");
    ASSERT_TRUE(shell->wait_for_picture("X:  165   Y:  100")) << shell->screen();
    shell->press({"Right"});
    ASSERT_TRUE(shell->wait_for_picture("X:  170   Y:  100")) << shell->screen();
    shell->press({"Escape"});
    expect_ended(0);
}

// Stopped with Ctrl+Z and continued from outside (kill -CONT, not fg), the
// program waits in the background to take the terminal again; a SIGTSTP
// that comes meanwhile is the stop it is in: one fg brings it back.
TEST_F(TerminalJobTest, AStopWhileItWaitsToComeBackTakesOneFg) {
    start();
    shell->press({"Space", "Right", "Space"});
    ASSERT_TRUE(shell->wait_for_picture("X:  165   Y:  100"));
    const pid_t program = shell->program();
    ASSERT_GT(program, 0);
    shell->press({"C-z"});
    expect_stopped("Ctrl+Z");
    ::kill(program, SIGCONT);
    // In the background it stops as it reaches for the terminal.
    ASSERT_TRUE(shell->wait_until([&] { return is_stopped(program); }));
    ::kill(program, SIGCONT);
    ::kill(program, SIGTSTP);
    ASSERT_TRUE(shell->wait_until([&] { return is_stopped(program); }));
    shell->run("fg");
    ASSERT_TRUE(shell->wait_for_picture("X:  165   Y:  100")) << shell->screen();
    shell->press({"Right"});
    ASSERT_TRUE(shell->wait_for_picture("X:  170   Y:  100")) << shell->screen();
    shell->press({"Escape"});
    expect_ended(0);
}

TEST_F(TerminalJobTest, CtrlZInTheSavePromptComesBackToTheName) {
    start();
    shell->press({"Space", "Right", "Space", "Down", "Space", "Right", "Right", "Space"});
    ASSERT_TRUE(shell->wait_for_picture("X:  175   Y:  105"));
    shell->press({"s", "p", "i"});
    ASSERT_TRUE(shell->wait_for_picture("File name:")) << shell->screen();
    shell->press({"C-z"});
    expect_stopped("Ctrl+Z in the prompt");
    shell->run("fg");
    ASSERT_TRUE(shell->wait_for_picture("File name:")) << shell->screen();
    shell->press({"c", "Enter", "Escape"});
    expect_ended(0);
    EXPECT_EQ(read_file(directory.path() / "PIC.BAS"), two_segments);
}

TEST_F(TerminalJobTest, CtrlZInTheBreaksWaitComesBackToIt) {
    start();
    shell->press({"Space", "Right", "Space"});
    ASSERT_TRUE(shell->wait_for_picture("X:  165   Y:  100"));
    shell->press({"C-c"});
    ASSERT_TRUE(shell->wait_for_picture("Hit any key")) << shell->screen();
    shell->press({"C-z"});
    expect_stopped("Ctrl+Z in the break");
    shell->run("fg");
    ASSERT_TRUE(shell->wait_for_picture("Hit any key")) << shell->screen();
    shell->press({"x"});
    expect_ended(0);
}

// A mouse report in SGR form: a button's code, the cell (1-based), M for a
// press or a move, m for a release.
std::string mouse_report(int button, int column, int row, char end = 'M') {
    return "\033[<" + std::to_string(button) + ';' + std::to_string(column) + ';' +
           std::to_string(row) + end;
}

// At 80 x 24 the picture is compact: 4 pixels a column, text row 1 on the
// first row and 192 pixel rows shared out over the other 23. Column 41 is
// over x 161 and so goes to x 160, 46 to 180, 51 to 200, 61 to 240; row 13
// is over y 103, which goes to 105, and row 16 over y 128, to 130.
TEST_F(TerminalJobTest, AClickADragAndARightClickDrawWhatTheirArrowKeysDraw) {
    start();
    // A click takes the cursor to the nearest grid point, as the arrows would.
    shell->send_bytes(mouse_report(0, 51, 13) + mouse_report(0, 51, 13, 'm'));
    ASSERT_TRUE(shell->wait_for_picture("X:  200   Y:  105")) << shell->screen();
    // A drag is a segment from where it went down to where it came up:
    // Left*8 Space Right*16 Space.
    shell->send_bytes(mouse_report(0, 41, 13) + mouse_report(32, 46, 13) +
                      mouse_report(32, 61, 13) + mouse_report(0, 61, 13, 'm'));
    ASSERT_TRUE(shell->wait_for_picture("X:  240   Y:  105")) << shell->screen();
    // Two right clicks are two spaces where they are: Left*8 Space Down*5
    // Space.
    shell->send_bytes(mouse_report(2, 51, 13) + mouse_report(2, 51, 13, 'm'));
    shell->send_bytes(mouse_report(2, 51, 16) + mouse_report(2, 51, 16, 'm'));
    ASSERT_TRUE(shell->wait_for_picture("X:  200   Y:  130")) << shell->screen();
    shell->press({"s", "p", "i", "c", "Enter", "Escape"});
    expect_ended(0);
    const std::string arrow_keys_file =
        "LINE ( 160 , 105 ) - ( 240 , 105 ), 13\r\nLINE ( 200 , 105 ) - ( 200 , 130 ), 13\r\n";
    EXPECT_EQ(read_file(directory.path() / "PIC.BAS"), arrow_keys_file);
}

// An X10 mouse report, which another program may have turned on, holds its
// cells as raw bytes: past column 223 some terminals wrap them to any byte,
// Ctrl+Z's and Ctrl+C's among them. Those are the report's, not keys.
TEST_F(TerminalJobTest, AMouseReportHoldingCtrlZsByteStopsNothing) {
    start();
    shell->send_bytes("\033[M \032\032\033[M \003\032");
    shell->press({"Right"});
    ASSERT_TRUE(shell->wait_for_picture("X:  165   Y:  100")) << shell->screen();
    shell->press({"Escape"});
    expect_ended(0);
}

TEST_F(TerminalJobTest, AltUAndAltEUndoAndRedoASegment) {
    start();
    shell->press({"Space", "Right", "Space", "Down", "Space", "Right", "Right", "Space"});
    ASSERT_TRUE(shell->wait_for_picture("X:  175   Y:  105"));
    // Undo both, redo one, then again in the forms of CSI u and
    // modifyOtherKeys: the first segment is left.
    shell->press({"M-u", "M-u", "M-e"});
    shell->send_bytes("\033[117;3u\033[27;3;101~");
    shell->press({"s", "p", "i", "c", "Enter", "Escape"});
    expect_ended(0);
    EXPECT_EQ(read_file(directory.path() / "PIC.BAS"),
              "LINE ( 160 , 100 ) - ( 165 , 100 ), 13\r\n");
}

TEST_F(TerminalJobTest, F1ShowsTheHelpAndTheNextKeyOrClickClosesItUnseenByTheEditor) {
    start();
    for (const std::string& closer : {std::string("key"), std::string("click")}) {
        shell->press({"F1"});
        ASSERT_TRUE(shell->wait_for_text("Any key or click closes this help")) << shell->screen();
        EXPECT_NE(shell->screen().find("Alt+U        undo"), std::string::npos) << shell->screen();
        // What closes the help would move the cursor, were it the editor's.
        if (closer == "key") {
            shell->press({"Right"});
        } else {
            shell->send_bytes(mouse_report(0, 61, 13) + mouse_report(32, 71, 13) +
                              mouse_report(0, 71, 13, 'm'));
        }
        ASSERT_TRUE(shell->wait_until([this] {
            return shell->screen().find("linesketch keys") == std::string::npos;
        })) << closer;
        // The picture is whole again and the cursor has not moved.
        EXPECT_NE(shell->screen().find("X:  160   Y:  100"), std::string::npos) << closer;
    }
    shell->press({"Right"});
    ASSERT_TRUE(shell->wait_for_picture("X:  165   Y:  100")) << shell->screen();
    shell->press({"Escape"});
    expect_ended(0);
    EXPECT_TRUE(kept_files().empty());
}

// The help is the host's: in the save prompt too, and the key that closes
// it is no letter of the name.
TEST_F(TerminalJobTest, F1InTheSavePromptShowsTheHelpAndTheNameGoesOn) {
    start();
    shell->press({"Space", "Right", "Space", "Down", "Space", "Right", "Right", "Space"});
    ASSERT_TRUE(shell->wait_for_picture("X:  175   Y:  105"));
    shell->press({"s", "p", "i"});
    ASSERT_TRUE(shell->wait_for_picture("File name:")) << shell->screen();
    shell->press({"F1"});
    ASSERT_TRUE(shell->wait_for_text("Any key or click closes this help")) << shell->screen();
    shell->press({"x"});
    ASSERT_TRUE(shell->wait_until(
        [this] { return shell->screen().find("linesketch keys") == std::string::npos; }));
    shell->press({"c", "Enter", "Escape"});
    expect_ended(0);
    EXPECT_EQ(read_file(directory.path() / "PIC.BAS"), two_segments);
}

// The help lists the drawings earlier sessions kept, the newest two with
// their time and segments; F3 takes the newest over, which then leaves the
// list, and the end keeps it again where it was.
TEST_F(TerminalJobTest, F1ListsTheDrawingsEarlierSessionsKeptAndF3OpensTheNewest) {
    const fs::path folder = directory.path() / "state" / "linesketch";
    fs::create_directories(folder);
    fs::permissions(directory.path() / "state", fs::perms::owner_all);
    fs::permissions(folder, fs::perms::owner_all);
    const fs::path newest = folder / "unsaved-20260307-123456.BAS";
    testing::write_file(newest, two_segments);
    testing::write_file(folder / "unsaved-20260307-123456-2.BAS.txt", two_segments);
    testing::write_file(folder / "unsaved-20260101-080000.BAS",
                        "LINE ( 5 , 5 ) - ( 10 , 10 ), 13\r\n");
    testing::write_file(folder / "unsaved-20251231-235959.BAS",
                        "LINE ( 5 , 5 ) - ( 10 , 10 ), 13\r\n");
    start();
    shell->press({"F1"});
    ASSERT_TRUE(shell->wait_for_text("Any key or click closes this help")) << shell->screen();
    const std::string help = shell->screen();
    EXPECT_NE(help.find("F3           open newest kept drawing"), std::string::npos) << help;
    EXPECT_NE(help.find("Unsaved drawings kept: 3"), std::string::npos) << help;
    const std::size_t first = help.find("  2026-03-07 12:34:56  2 segments");
    const std::size_t second = help.find("  2026-01-01 08:00:00  1 segment");
    EXPECT_NE(first, std::string::npos) << help;
    EXPECT_NE(second, std::string::npos) << help;
    EXPECT_LT(first, second) << help;
    EXPECT_EQ(help.find("2025-12-31"), std::string::npos) << help;
    shell->press({"x"});
    ASSERT_TRUE(shell->wait_until(
        [this] { return shell->screen().find("linesketch keys") == std::string::npos; }));
    shell->press({"F3"});
    // Taken over, it is the session's own and leaves the list.
    ASSERT_TRUE(shell->wait_until([&] { return !fs::exists(newest); }));
    shell->press({"F1"});
    ASSERT_TRUE(shell->wait_for_text("Unsaved drawings kept: 2")) << shell->screen();
    EXPECT_NE(shell->screen().find("  2026-01-01 08:00:00  1 segment"), std::string::npos)
        << shell->screen();
    EXPECT_NE(shell->screen().find("  2025-12-31 23:59:59  1 segment"), std::string::npos)
        << shell->screen();
    shell->press({"x", "Escape"});
    expect_ended(0);
    EXPECT_EQ(read_file(newest), two_segments);
    EXPECT_EQ(read_file(directory.path() / "err.txt"),
              "linesketch: 2 segments were not saved; kept in " + newest.string() + "\n");
}

TEST_F(TerminalJobTest, AClickAnswersTheBreaksQuestion) {
    start();
    shell->press({"C-c"});
    ASSERT_TRUE(shell->wait_for_picture("Hit any key")) << shell->screen();
    // A click in the short pause after the question is taken for part of
    // the break: click again until one answers. The mouse moving answers
    // nothing.
    shell->send_bytes(mouse_report(35, 10, 10));
    // Once the program has ended, no click may go to the shell.
    EXPECT_TRUE(shell->wait_until([this] {
        if (shell->show("#{alternate_on}") == "0\n") {
            return true;
        }
        shell->send_bytes(mouse_report(0, 10, 10) + mouse_report(0, 10, 10, 'm'));
        return false;
    })) << shell->screen();
    expect_ended(0);
}

// --- A terminal of the test's own ----------------------------------------------
// What tmux is not: kitty or sixel graphics, the mouse in pixels (SGR-Pixels),
// answers that come late. The test is the terminal, through a
// pseudo-terminal, and reports the mouse in the form the program asked for
// last.

// Whether the program's output, all of it so far, leaves a private mode on.
bool mode_on(const std::string& output, int mode) {
    const std::string number = "\033[?" + std::to_string(mode);
    const std::size_t on = output.rfind(number + "h");
    const std::size_t off = output.rfind(number + "l");
    return on != std::string::npos && (off == std::string::npos || on > off);
}

struct WindowPixel {
    int x = 0;  // 0-based
    int y = 0;
};

// A right click at a pixel of the window, reported as the program's modes
// ask: in pixels with SGR-Pixels on, else in the cell under the pixel; an
// empty string where the mouse is not reported.
std::string right_click(const std::string& output, const winsize& size, WindowPixel at) {
    int column = at.x + 1;
    int row = at.y + 1;
    if (!mode_on(output, 1000) || !mode_on(output, 1006)) {
        return {};
    }
    if (!mode_on(output, 1016)) {
        column = at.x / (size.ws_xpixel / size.ws_col) + 1;
        row = at.y / (size.ws_ypixel / size.ws_row) + 1;
    }
    const std::string place = std::to_string(column) + ';' + std::to_string(row);
    return "\033[<2;" + place + "M\033[<2;" + place + "m";
}

std::vector<std::string> pty_environment(const fs::path& directory) {
    return {"TERM=xterm-256color", "XDG_STATE_HOME=" + (directory / "state").string(),
            "ASAN_OPTIONS=detect_leaks=0", "HISTFILE=" + (directory / "history").string(),
            "PS1=PROMPT$ "};
}

const std::string kitty_answers = "\033_Gi=31;OK\033\\\033[?62;c";
const std::string sixel_answers = "\033[?62;4;22c";
const std::string attributes_query = "\033[c";
const std::string alternate_screen = "\033[?1049h";

struct GraphicsClickCase {
    const char* name;
    std::string answers;
    winsize size;  // rows, columns, pixels across, pixels down
    int scale;     // the picture's, at that size
};

// Under kitty or sixel graphics, with the mouse in cells: a right click on
// the cell that shows a grid point is Space on that grid point, for cells
// as large as a grid step and for smaller ones.
TEST(PtyTerminalTest, ACellClickOverGraphicsLandsOnTheGridPointTheCellShows) {
    const std::vector<GraphicsClickCase> cases = {
        {"kitty at scale 4, cells of 10 x 20", kitty_answers, {60, 200, 2000, 1200}, 4},
        {"kitty at scale 4, cells of 8 x 16", kitty_answers, {50, 160, 1280, 800}, 4},
        {"sixel at scale 2, cells of 6 x 10", sixel_answers, {45, 120, 720, 450}, 2},
        {"sixel at scale 3, cells of 9 x 15", sixel_answers, {42, 110, 990, 630}, 3},
    };
    // Two segments, each between two grid points.
    const std::vector<std::pair<int, int>> points = {{5, 5}, {160, 100}, {315, 195}, {85, 140}};
    for (const GraphicsClickCase& c : cases) {
        TemporaryDirectory directory;
        testing::PtyProgram program(
            directory.path(),
            {{LINESKETCH_BINARY, "--terminal"}, pty_environment(directory.path()), c.size});
        ASSERT_TRUE(program.read_until(attributes_query)) << c.name;
        ASSERT_TRUE(program.type(c.answers)) << c.name;
        ASSERT_TRUE(program.read_until(alternate_screen)) << c.name;
        ASSERT_TRUE(program.read_until("\033[?1006h")) << c.name;
        ASSERT_FALSE(mode_on(program.output(), 1016)) << c.name;
        std::string clicks;
        for (const auto& [x, y] : points) {
            clicks += right_click(program.output(), c.size, {x * c.scale, y * c.scale});
        }
        ASSERT_FALSE(clicks.empty()) << c.name;
        ASSERT_TRUE(program.type(clicks + "spic\r\033")) << c.name;
        const auto ending = program.wait_for_end(10000, true);
        ASSERT_TRUE(ending.has_value()) << c.name;
        EXPECT_EQ(ending->status, 0) << c.name << read_file(directory.path() / "err.txt");
        EXPECT_EQ(read_file(directory.path() / "PIC.BAS"),
                  "LINE ( 5 , 5 ) - ( 160 , 100 ), 13\r\nLINE ( 315 , 195 ) - ( 85 , 140 ), 13\r\n")
            << c.name;
    }
}

// A terminal that reports the mouse in cells only, as mlterm does: at
// scale 3 in cells of 10 x 19 pixels no cell's middle is nearest grid row
// 25, and a second click on the cell that shows it (terminal row 4) goes
// there.
TEST(PtyTerminalTest, ASecondClickOnACellGoesToTheNextGridRowItShows) {
    TemporaryDirectory directory;
    testing::PtyProgram program(directory.path(), {{LINESKETCH_BINARY, "--terminal"},
                                                   pty_environment(directory.path()),
                                                   {36, 107, 1070, 684}});
    ASSERT_TRUE(program.read_until(attributes_query));
    ASSERT_TRUE(program.type(sixel_answers));
    ASSERT_TRUE(program.read_until("\033[?1006h"));
    const std::string click = "\033[<0;49;4M\033[<0;49;4m";
    // Far enough apart to be no double click (400 ms by the times the bytes
    // are read): the terminal is read meanwhile, so that the program, never
    // held writing its picture, reads each click when it comes.
    ASSERT_TRUE(program.type(click + " "));
    ASSERT_TRUE(program.read_for(1000));
    ASSERT_TRUE(program.type(click + " "));
    ASSERT_TRUE(program.read_for(1000));
    ASSERT_TRUE(program.type("\033[B\033[B \033[B \033[Bspic\r\033"));
    const auto ending = program.wait_for_end(10000, true);
    ASSERT_TRUE(ending.has_value());
    EXPECT_EQ(ending->status, 0) << read_file(directory.path() / "err.txt");
    EXPECT_EQ(read_file(directory.path() / "PIC.BAS"),
              "LINE ( 160 , 20 ) - ( 160 , 25 ), 13\r\nLINE ( 160 , 35 ) - ( 160 , 40 ), 13\r\n");
}

// Ctrl+Z gives the terminal back with the mouse off; after fg the mouse is
// reported in pixels again, and the same clicks draw the same segment.
TEST(PtyTerminalTest, AfterCtrlZAndFgTheMouseIsInPixelsAgainAndClicksLandAsBefore) {
    if (::access("/usr/bin/bash", X_OK) != 0) {
        GTEST_SKIP() << "bash is not installed";
    }
    TemporaryDirectory directory;
    // 80 x 24 cells of 10 x 20 pixels: kitty graphics at scale 2.
    const winsize size{24, 80, 800, 480};
    // The shell's prompt goes to standard error, which is the terminal too.
    testing::PtyProgram shell(directory.path(),
                              {{"/bin/sh", "-c", "exec /usr/bin/bash --norc --noprofile -i 2>&1"},
                               pty_environment(directory.path()),
                               size});
    ASSERT_TRUE(shell.read_until("PROMPT$ "));
    ASSERT_TRUE(shell.type("'" + std::string(LINESKETCH_BINARY) + "' --terminal 2>err.txt\r"));
    ASSERT_TRUE(shell.read_until(attributes_query)) << shell.output();
    ASSERT_TRUE(shell.type("\033_Gi=31;OK\033\\\033[?1016;2$y\033[?62;c"));
    ASSERT_TRUE(shell.read_until("\033[?1016h")) << shell.output();
    const auto segment = [&] {
        return right_click(shell.output(), size, {2 * 100, 2 * 50}) +
               right_click(shell.output(), size, {2 * 200, 2 * 150});
    };
    ASSERT_TRUE(shell.type(segment()));
    ASSERT_TRUE(shell.type("\032"));
    ASSERT_TRUE(shell.read_until("Stopped")) << shell.output();
    ASSERT_TRUE(shell.read_until("PROMPT$ ")) << shell.output();
    EXPECT_FALSE(mode_on(shell.output(), 1000));
    EXPECT_FALSE(mode_on(shell.output(), 1016));
    ASSERT_TRUE(shell.type("fg\r"));
    ASSERT_TRUE(shell.read_until(alternate_screen)) << shell.output();
    // Whatever the program sends on taking the terminal again arrives
    // before the picture.
    ASSERT_TRUE(shell.read_until("\033_Ga=T")) << shell.output();
    EXPECT_TRUE(mode_on(shell.output(), 1000));
    EXPECT_TRUE(mode_on(shell.output(), 1016));
    ASSERT_TRUE(shell.type(segment() + "spic\r\033"));
    ASSERT_TRUE(shell.read_until("PROMPT$ ")) << shell.output();
    ASSERT_TRUE(shell.type("exit\r"));
    const auto ending = shell.wait_for_end(10000, true);
    ASSERT_TRUE(ending.has_value());
    EXPECT_EQ(read_file(directory.path() / "err.txt"), "");
    const std::string line = "LINE ( 100 , 50 ) - ( 200 , 150 ), 13\r\n";
    EXPECT_EQ(read_file(directory.path() / "PIC.BAS"), line + line);
}

// A terminal slower to answer than the program waits: the answers come
// among the keys, late and in pieces, cut even right after an ESC. None
// of it is typed: the picture opened stays as it was, and Esc is not
// pressed by an answer's first byte.
TEST(PtyTerminalTest, AnswersThatComeLateAndInPiecesAreNeverTyped) {
    TemporaryDirectory directory;
    testing::write_file(directory.path() / "PIC.BAS", two_segments);
    testing::PtyProgram program(directory.path(), {{LINESKETCH_BINARY, "--terminal", "PIC.BAS"},
                                                   pty_environment(directory.path()),
                                                   {24, 80, 800, 480}});
    ASSERT_TRUE(program.read_until(attributes_query));
    // The program stops waiting for the answers and draws.
    ASSERT_TRUE(program.read_until(alternate_screen));
    const std::vector<std::string> pieces = {
        "\033",       "_Gi=31;OK\033", "\\\033", "[6;20;1", "0t\033", "[?1016;2$y\033", "P",
        "1$rc\033\\",  // an answer to no question, for good measure
        "\033",       "[?62;c"};
    for (const std::string& piece : pieces) {
        ASSERT_TRUE(program.type(piece));
        // Far longer than the Esc wait.
        program.read_some(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    ASSERT_TRUE(program.type("snew\r\033"));
    const auto ending = program.wait_for_end(10000, true);
    ASSERT_TRUE(ending.has_value());
    EXPECT_EQ(ending->status, 0) << read_file(directory.path() / "err.txt");
    EXPECT_EQ(read_file(directory.path() / "NEW.BAS"), two_segments);
}

}  // namespace
}  // namespace linesketch
