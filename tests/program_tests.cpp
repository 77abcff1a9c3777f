/*
 * Runs the built program as a child process and judges it by exit status, standard output and
 * error, and the files it leaves behind. Most tests make a temporary directory, put a key script
 * or picture in it, start the program there and compare what comes back with exact text.
 * Screenshots are compared with the screen that the same script yields in a session played inside
 * the test process, so the two ways of running the editor check each other. A few option tests
 * call the parser and the help text directly. The tests that depend on permission bits run a copy
 * of the program under a user without special rights.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/options.h"
#include "platform/palette.h"
#include "support/png_reader.h"
#include "support/process.h"
#include "support/screen_text.h"
#include "support/session.h"

namespace linesketch {
namespace {

namespace fs = std::filesystem;
using testing::directory_names;
using testing::read_file;
using testing::run_process;
using testing::TemporaryDirectory;
using testing::write_file;

using namespace std::string_view_literals;

const std::string binary = LINESKETCH_BINARY;
// The first Space starts a line at (160, 100), eight steps right of 5 pixels each reach x = 160 +
// 8 * 5 = 200, and the second Space ends it. S then asks for a name, and the typed pic becomes
// PIC.BAS, with the text below as its content.
const std::string example = "Space Right*8 Space S p i c Enter\n";
const std::string example_file = "LINE ( 160 , 100 ) - ( 200 , 100 ), 13\r\n";

// No test may open a window, so none has a display to find.
using testing::no_display;

// Runs the program with these arguments in directory, with no display and
// these changes to its environment.
testing::ProcessResult linesketch(const std::vector<std::string>& arguments,
                                  const fs::path& directory, const std::string& input = {},
                                  const std::vector<std::string>& environment = {}) {
    std::vector<std::string> command = {binary};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // The caller's changes follow the ones that hide the display, so a test can add a setting such
    // as TMPDIR without having to repeat them.
    std::vector<std::string> changes = no_display;
    changes.insert(changes.end(), environment.begin(), environment.end());
    return run_process(command, directory, input, changes);
}

// Each command line is refused with status 2 and its message first, before
// anything runs: the script in keys.txt would save P.BAS.
void expect_refused(
    const std::vector<std::pair<std::vector<std::string>, std::string>>& command_lines) {
    for (const auto& [arguments, message] : command_lines) {
        // Each command line gets a directory of its own, so a file left by one case cannot spoil
        // the listing checked for the next.
        TemporaryDirectory directory;
        write_file(directory.path() / "keys.txt", "Space Right Space S p Enter\n");
        const auto result = linesketch(arguments, directory.path());
        std::string shown;
        for (const std::string& argument : arguments) {
            shown += " " + argument;
        }
        EXPECT_EQ(result.status, 2) << shown << ": " << result.err;
        // If standard error holds no newline, find gives npos, npos + 1 wraps to 0 and the first
        // line reads as empty. The comparison then fails, as it should, instead of passing on a
        // partial message.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), "linesketch: " + message + "\n")
            << shown;
        // Only the error and where to read more, which fit any terminal.
        EXPECT_EQ(result.err.substr(result.err.find('\n') + 1),
                  "Try 'linesketch --help' for more information.\n")
            << shown;
        // With the key script still alone in the directory, neither the save nor a screenshot
        // named on the command line took place.
        EXPECT_EQ(directory_names(directory.path()), std::vector<std::string>{"keys.txt"}) << shown;
    }
}

// Plays script from keys.txt in directory, with these further arguments.
testing::ProcessResult headless(const fs::path& directory, const std::string& script,
                                std::vector<std::string> extra = {}) {
    // The script stays in the directory after the run, which is why the listings expected by the
    // callers include keys.txt.
    write_file(directory / "keys.txt", script);
    std::vector<std::string> arguments = {"--headless", "--keys", "keys.txt"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return linesketch(arguments, directory);
}

// The screen the editor shows after the same script in this process.
Screen::Pixels screen_after(const std::string& script) {
    // The screen is copied out of a session that ends with this function, so the caller holds
    // pixels that do not depend on it.
    testing::Session session;
    session.play(script);
    return session.screen().pixels();
}

// Checks the file's format as well as its picture: 320 by 200, 8 bits a pixel, and the default
// palette in its own order. Because the indices are compared and not the colours, two palette
// entries of the same colour would still count as different.
void expect_screenshot_of(const fs::path& png, const std::string& script) {
    const auto image = testing::read_indexed_png(png);
    // A fatal assertion in a helper returns from the helper alone. The calling test is marked as
    // failed but carries on with its own later checks.
    ASSERT_TRUE(image) << png;
    EXPECT_EQ(image->width, 320U);
    EXPECT_EQ(image->height, 200U);
    EXPECT_EQ(image->bit_depth, 8);
    EXPECT_EQ(image->palette, std::vector<Rgb>(default_palette().begin(), default_palette().end()));
    // The script given here must mean the same keys as the one the program played. It may be
    // spaced differently, as in the standard input test, where a newline there is a space here.
    const Screen::Pixels expected = screen_after(script);
    EXPECT_TRUE(
        std::equal(expected.begin(), expected.end(), image->indices.begin(), image->indices.end()));
}

// The main path from end to end: keys in, picture file and screenshot out, and nothing on standard
// error. The expected listing has capitals before small letters, so PIC.BAS comes ahead of
// keys.txt.
TEST(HeadlessTest, PlaysAScriptToThePictureFileAndAnIndexedScreenshot) {
    TemporaryDirectory directory;
    const auto result = headless(directory.path(), example, {"--screenshot", "shot.png"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(directory.path() / "PIC.BAS"), example_file);
    expect_screenshot_of(directory.path() / "shot.png", example);
    EXPECT_EQ(directory_names(directory.path()),
              (std::vector<std::string>{"PIC.BAS", "keys.txt", "shot.png"}));
}

// No keys is a valid script, whether it comes from an empty file or from standard input with
// nothing on it. The screenshot must then show the screen as it stands before the first key.
TEST(HeadlessTest, AnEmptyScriptEndsAtOnceWithStatusZero) {
    for (const bool from_standard_input : {false, true}) {
        TemporaryDirectory directory;
        write_file(directory.path() / "empty.txt", "");
        const std::string keys = from_standard_input ? "-" : "empty.txt";
        const auto result = run_process(
            {binary, "--headless", "--keys", keys, "--screenshot", "shot.png"}, directory.path());
        EXPECT_EQ(result.status, 0) << keys << ": " << result.err;
        expect_screenshot_of(directory.path() / "shot.png", "");
    }
}

// Three steps down from (160, 100) give y = 100 + 3 * 5 = 115. The name is typed here as a quoted
// string, whereas the shared example spells it as single keys; both end up as an upper-case file
// name.
TEST(AppHeadlessTest, ReadsTheScriptFromStandardInput) {
    TemporaryDirectory directory;
    const auto result =
        run_process({binary, "--headless", "--keys", "-", "--screenshot", "out.png"},
                    directory.path(), "Space Down*3 Space\nS \"art\" Enter Left Esc\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(directory.path() / "ART.BAS"),
              "LINE ( 160 , 100 ) - ( 160 , 115 ), 13\r\n");
    expect_screenshot_of(directory.path() / "out.png",
                         "Space Down*3 Space S \"art\" Enter Left Esc");
}

// Break comes while a file name is being typed, so the Enter after it must not complete the save:
// AB.BAS would show in the listing. The screenshot is still written, and stopping this way counts
// as success.
TEST(HeadlessTest, BreakStopsTheProgramWithStatusZeroAndNothingWritten) {
    TemporaryDirectory directory;
    const std::string script = "Space Right S a b Break Enter";
    const auto result = headless(directory.path(), script, {"--screenshot", "shot.png"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(directory_names(directory.path()),
              (std::vector<std::string>{"keys.txt", "shot.png"}));
    expect_screenshot_of(directory.path() / "shot.png", script);
}

TEST(HeadlessTest, BreakAtATerminalAsksForAKeyBeforeItEnds) {
    if (!fs::exists("/usr/bin/script")) {
        GTEST_SKIP() << "script(1) is needed to give the program a terminal";
    }
    TemporaryDirectory directory;
    write_file(directory.path() / "keys.txt", "Space Right Break x");
    // script(1) runs the command on a pseudo-terminal, so the program sees a real terminal even
    // though the tests have none. With -q it adds no messages of its own, with -e it returns the
    // command's exit status, without which the status check would say nothing about the program,
    // and /dev/null takes its typescript.
    const auto result =
        run_process({"/usr/bin/script", "-qec",
                     binary + " --headless --keys keys.txt --screenshot shot.png", "/dev/null"},
                    directory.path());
    EXPECT_EQ(result.status, 0) << result.err;
    const Screen screen = testing::screen_from_png(directory.path() / "shot.png");
    // Only the start of each row is compared, 7 characters here and 31 below, so whatever else
    // stands further right on the row does not matter. The x that follows Break in the script is
    // the key the prompt asks for.
    EXPECT_EQ(testing::read_text_row(screen, 2).text.substr(0, 7), "*Break*");
    EXPECT_EQ(testing::read_text_row(screen, 3).text.substr(0, 31),
              "Hit any key to return to system");
}

// The screenshot's folder is there when the program starts, so the check
// at the start lets it through, and is gone by the end: the late write fails
// as loudly as the early check would. The script is a FIFO, which the
// program copies to its end before it plays, so the folder goes while the
// program is certainly running and before anything is drawn.
TEST(AppHeadlessTest, AScreenshotThatCannotBeWrittenAtTheEndFailsTheRun) {
    TemporaryDirectory directory;
    const fs::path keys = directory.path() / "keys";
    ASSERT_EQ(::mkfifo(keys.c_str(), 0600), 0);
    fs::create_directory(directory.path() / "shots");
    const pid_t program = testing::start_process(
        {binary, "--headless", "--keys", "keys", "--screenshot", "shots/shot.png"},
        directory.path());
    // The write end opens once the program has the read end open, which it
    // does only after checking where the screenshot goes. A program that
    // never opens it leaves the FIFO unopened and fails below.
    int writer = -1;
    // Opening a FIFO for writing with O_NONBLOCK fails as long as nobody has it open for reading,
    // so success here means that the program has reached its script. The wait is bounded: 2000
    // tries of 10 ms come to about 20 seconds.
    for (int tries = 0; writer < 0 && tries < 2000; ++tries) {
        writer = ::open(keys.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0) {
            ::usleep(10'000);
        }
    }
    EXPECT_GE(writer, 0) << "the program never opened its key script";
    const std::string_view first = "Space Right ";
    const std::string_view rest = "Space\n";
    if (writer >= 0) {
        // Half of the script goes in while the folder still exists. As the write end stays open,
        // the program cannot see the end of the script yet and has to wait, which leaves time to
        // remove the folder.
        EXPECT_EQ(::write(writer, first.data(), first.size()), static_cast<ssize_t>(first.size()));
    }
    fs::remove_all(directory.path() / "shots");
    if (writer >= 0) {
        // The rest of the script and the close let the program reach the end of its input and
        // start to play. If the FIFO was never opened, the program is killed instead, so that the
        // wait below cannot hang.
        EXPECT_EQ(::write(writer, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
        ::close(writer);
    } else {
        ::kill(program, SIGKILL);
    }
    // The keys themselves were fine, so the failure is the run's, with status 1, and not a usage
    // error, which would be 2.
    EXPECT_EQ(testing::wait_process(program), 1);
    const std::string err = read_file(directory.path() / "err.txt");
    EXPECT_TRUE(err.starts_with("linesketch: cannot write the screenshot: ")) << err;
    // One newline means one message: the failed write is reported once and nothing else is said.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;
    // The program must not create the missing folder again in order to save its screenshot.
    EXPECT_FALSE(fs::exists(directory.path() / "shots"));
}

TEST(HeadlessTest, ABadScriptStopsBeforeAnythingRuns) {
    // Each message gives the script's name, the line counted from 1 and the word at fault. The
    // binary case passes its length, 6 bytes for "Space\n" and 8 more, since a plain literal would
    // end at its first zero byte. Its letters are written as hex escapes because such an escape
    // takes in every hex digit that follows, and E is one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Space\nS p Rihgt Enter\n", "keys.txt:2: unknown key: Rihgt"},
        {"S \"pic Enter\n", "keys.txt:1: unclosed quote: \"pic Enter"},
        {std::string("Space\n\x7f\x45\x4c\x46\x02\x01\x00\x00", 14),
         "keys.txt:2: unknown key: \\x7FELF\\x02\\x01\\x00\\x00"},
        {"Up*-3", "keys.txt:1: count must be a whole number: Up*-3"},
        {"Right*0", "keys.txt:1: count must be at least 1: Right*0"},
    };
    for (const auto& [script, message] : cases) {
        TemporaryDirectory directory;
        const auto result = headless(directory.path(), script, {"--screenshot", "shot.png"});
        EXPECT_EQ(result.status, 2) << script;
        // The whole of standard error is compared. A bad script gives its one line, without the
        // pointer to --help that follows a bad command line.
        EXPECT_EQ(result.err, "linesketch: " + message + "\n") << script;
        EXPECT_EQ(directory_names(directory.path()), std::vector<std::string>{"keys.txt"});
    }
}

// A key script that does not exist gives status 2, unlike a picture file that does not exist,
// which gives 1.
TEST(AppHeadlessTest, AMissingScriptIsAUsageError) {
    TemporaryDirectory directory;
    const auto result = run_process({binary, "--headless", "--keys", "nope.txt"}, directory.path());
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("nope.txt"), std::string::npos) << result.err;
}

// On POSIX systems a directory can be opened for reading and fails at the first read, so success
// in opening the script is not enough; the read error has to be reported as well.
TEST(AppHeadlessTest, AScriptThatIsADirectoryIsAUsageError) {
    TemporaryDirectory directory;
    fs::create_directory(directory.path() / "keys");
    const auto result = run_process({binary, "--headless", "--keys", "keys"}, directory.path());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "linesketch: cannot read the key script keys: Is a directory\n");
}

// What has been read from a pipe is gone, while the program needs the script once to check it and
// once to play it. The writer runs in the background because opening the FIFO blocks until the
// program reads, and exec puts the program in the shell's place, so the status is the program's
// own.
TEST(AppHeadlessTest, AScriptFromAPipeIsReadTwiceLikeAFile) {
    TemporaryDirectory directory;
    const auto result = run_process(
        {"/bin/sh", "-c",
         "mkfifo pipe && (printf 'Space Right Space S f Enter' > pipe &) && exec \"$0\" "
         "--headless --keys pipe",
         binary},
        directory.path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(directory.path() / "F.BAS"), "LINE ( 160 , 100 ) - ( 165 , 100 ), 13\r\n");
}

TEST(AppHeadlessTest, AScriptFromStandardInputPlaysWhateverTmpdirSays) {
    // A TMPDIR that is missing, one that is a file, and none at all.
    for (const std::string tmpdir : {"/nonexistent", "file", ""}) {
        TemporaryDirectory directory;
        write_file(directory.path() / "file", "");
        // The word file stands for the plain file made above and is turned into its full path, so
        // TMPDIR names something that exists but cannot hold files.
        const std::string setting =
            "TMPDIR=" + (tmpdir == "file" ? (directory.path() / tmpdir).string() : tmpdir);
        const auto result = linesketch({"--headless", "--keys", "-"}, directory.path(),
                                       "Space Right Space S t Enter", {setting});
        EXPECT_EQ(result.status, 0) << setting << ": " << result.err;
        EXPECT_EQ(result.err, "") << setting;
        EXPECT_EQ(read_file(directory.path() / "T.BAS"),
                  "LINE ( 160 , 100 ) - ( 165 , 100 ), 13\r\n")
            << setting;
        // The listing also shows that no temporary copy of the script is left in the working
        // directory when TMPDIR is of no use.
        EXPECT_EQ(directory_names(directory.path()), (std::vector<std::string>{"T.BAS", "file"}));
    }
}

TEST(AppHeadlessTest, AScriptThatGoesWrongAfterItsCheckIsAnErrorWhereItGoesWrong) {
    // The program's errors go to the end of its own script, so the failed
    // save's message becomes the script's second line once it has been checked.
    TemporaryDirectory directory;
    // The save has to fail for the test to work, because its message is what the script grows by.
    // The folder nodir is therefore not created.
    write_file(directory.path() / "keys.txt", "S \"nodir/p\" Enter\n");
    const auto result =
        run_process({"/bin/sh", "-c", "exec \"$0\" --headless --keys keys.txt 2>>keys.txt", binary},
                    directory.path());
    EXPECT_EQ(result.status, 2) << read_file(directory.path() / "keys.txt");
    EXPECT_EQ(read_file(directory.path() / "keys.txt"),
              "S \"nodir/p\" Enter\n"
              "linesketch: not saved: nodir/P.BAS: cannot create: No such file or directory\n"
              "linesketch: keys.txt:2: unknown key: linesketch:\n");
}

TEST(AppOptionsTest, HelpAndVersion) {
    TemporaryDirectory directory;
    const auto help = linesketch({"--help"}, directory.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // Searching backwards from position 0 can match at position 0 alone, so this asks whether the
    // text starts with the given words.
    EXPECT_EQ(help.out.rfind("usage: linesketch ", 0), 0U) << help.out;
    EXPECT_EQ(linesketch({"-h"}, directory.path()).out, help.out);
    const auto version = linesketch({"--version"}, directory.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("linesketch ", 0), 0U) << version.out;
    // Either ends the program before the rest of the command line counts.
    EXPECT_EQ(linesketch({"--headless", "--scale", "2", "--help"}, directory.path()).out, help.out);
    // Without --version this command line would be refused, as --keys needs --headless. The same
    // holds for the line above, where --scale does not go with --headless.
    EXPECT_EQ(linesketch({"--keys=k", "--version"}, directory.path()).out, version.out);
}

// Ties the help text to the parser: an option written in the help but unknown to parse_options, or
// too short to be unique, fails here.
TEST(AppOptionsTest, EveryOptionTheHelpNamesIsTaken) {
    const std::string help = usage_text();
    std::size_t names = 0;
    for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
        // The name runs from the two dashes to the first character that is neither a small letter
        // nor a dash, so "--scale=2" in the text would yield "--scale". Starting the search at at
        // + 2 skips the leading dashes.
        const std::string name =
            help.substr(at, help.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2) - at);
        // A value is given in case the option takes one.
        const std::string error = parse_options({name, "1"}).error.value_or("");
        // Other errors are allowed. An option may object to the value 1 or need another option
        // beside it; what counts is that the parser knows the name.
        EXPECT_EQ(error.find("unknown option " + name), std::string::npos) << error;
        EXPECT_EQ(error.find(name + " is ambiguous"), std::string::npos) << error;
        ++names;
    }
    // Without a minimum the test would pass on a help text in which the loop found no option at
    // all.
    EXPECT_GE(names, 8U);
}

// The help is searched as a whole, so a window option may not even be mentioned in the description
// of another option when the window is left out.
TEST(AppOptionsTest, TheHelpOfABuildWithoutTheWindowLeavesItOut) {
    const std::string with_window = usage_text(true);
    const std::string without = usage_text(false);
    for (const char* option :
         {"--window", "--scale", "--square-pixels", "--fullscreen", "--renderer"}) {
        EXPECT_NE(with_window.find(option), std::string::npos) << option;
        EXPECT_EQ(without.find(option), std::string::npos) << option;
    }
    for (const char* option : {"--terminal", "--headless", "--keys", "--screenshot", "--help"}) {
        EXPECT_NE(without.find(option), std::string::npos) << option;
    }
}

// Every option as text, so that a difference reads plainly.
std::string shown(const Options& options) {
    // Two Options count as equal when these texts match, so a field that is absent here is not
    // compared, and a new option needs its own entry. Of the host, only whether it is headless is
    // shown; window and terminal read alike.
    return "help " + std::to_string(options.help) + ", version " + std::to_string(options.version) +
           ", headless " + std::to_string(options.host == HostKind::headless) + ", keys \"" +
           options.keys + "\", screenshot \"" + options.screenshot + "\", scale " +
           std::to_string(options.scale) + ", square pixels " +
           std::to_string(options.square_pixels) + ", fullscreen " +
           std::to_string(options.fullscreen);
}

TEST(AppOptionsTest, AValueComesAsTheNextArgumentOrAfterAnEqualsSign) {
    // Fields not named in an expected value keep their defaults, so each case also checks that the
    // other options shown were left alone. "--keys=a=b" is split at its first equals sign, which
    // leaves a=b as the name. "--sq", "--full" and "--sca=2" are accepted because each is the
    // beginning of a single option, and the .png ending may be in capitals.
    const std::vector<std::pair<std::vector<std::string>, Options>> cases = {
        {{"--scale", "3"}, {.scale = 3}},
        {{"--scale=3"}, {.scale = 3}},
        {{"--scale=16", "--square-pixels"}, {.scale = 16, .square_pixels = true}},
        {{"--headless", "--keys", "k.txt"}, {.host = HostKind::headless, .keys = "k.txt"}},
        {{"--keys=k.txt", "--headless"}, {.host = HostKind::headless, .keys = "k.txt"}},
        {{"--keys=a=b", "--headless"}, {.host = HostKind::headless, .keys = "a=b"}},
        {{"--headless", "--keys=-"}, {.host = HostKind::headless, .keys = "-"}},
        {{"--screenshot", "s.png"}, {.screenshot = "s.png"}},
        {{"--screenshot", "S.PNG"}, {.screenshot = "S.PNG"}},
        {{"--screenshot=s.png", "--fullscreen"}, {.screenshot = "s.png", .fullscreen = true}},
        {{"--sq", "--full", "--sca=2"}, {.scale = 2, .square_pixels = true, .fullscreen = true}},
    };
    for (const auto& [arguments, expected] : cases) {
        const ParsedOptions parsed = parse_options(arguments);
        EXPECT_EQ(parsed.error, std::nullopt) << arguments.front();
        EXPECT_EQ(shown(parsed.options), shown(expected)) << arguments.front();
    }

    // One run of the program itself shows that values given after an equals sign reach the editor
    // and do not merely parse.
    TemporaryDirectory directory;
    write_file(directory.path() / "keys.txt", example);
    const auto result =
        linesketch({"--headless", "--keys=keys.txt", "--screenshot=shot.png"}, directory.path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(directory.path() / "PIC.BAS"), example_file);
    expect_screenshot_of(directory.path() / "shot.png", example);
}

TEST(AppOptionsTest, AMistypedCommandLineSaysWhatIsWrong) {
    // "--s" begins three options, and the message lists them. A missing value and an empty one are
    // told apart, as "--keys" and "--keys=" show. "--screenshot=png" fails because the dot belongs
    // to the ending. The last two cases limit what --help and --version override: a stray argument
    // is still refused beside them, whichever comes first.
    expect_refused({
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--frobnicate=3"}, "unknown option --frobnicate"},
        {{"-x"}, "unknown option -x"},
        {{"--s", "2"}, "--s is ambiguous: --scale, --square-pixels, --screenshot"},
        {{"--keys"}, "--keys needs a value"},
        {{"--headless", "--keys="}, "--keys needs a file name"},
        {{"--screenshot="}, "--screenshot needs a file name"},
        {{"--scale", "0"}, "--scale needs a whole number from 1 to 16"},
        {{"--scale=x"}, "--scale needs a whole number from 1 to 16"},
        {{"--fullscreen=yes"}, "--fullscreen takes no value"},
        {{"--headless"}, "--headless needs --keys FILE|-"},
        {{"--screenshot", "out.jpg"}, "--screenshot needs a name that ends in .png"},
        {{"--screenshot=png"}, "--screenshot needs a name that ends in .png"},
        {{"--version", "extra"}, "unexpected argument extra"},
        {{"P.BAS", "--help"}, "unexpected argument P.BAS"},
    });
}

TEST(AppOptionsTest, AnOptionThatDoesNotGoWithTheHostIsRefused) {
    // A window option is blamed whether it stands before or after the host. Between two hosts, the
    // one given first stands and the later one is blamed, as the last three cases show. --keys has
    // two messages: it "needs --headless" when no host is named, and "does not go with --terminal"
    // when that one is.
    expect_refused({
        {{"--headless", "--keys", "keys.txt", "--scale", "3"},
         "--scale does not go with --headless"},
        {{"--scale=3", "--headless", "--keys=keys.txt"}, "--scale does not go with --headless"},
        {{"--headless", "--keys", "keys.txt", "--square-pixels"},
         "--square-pixels does not go with --headless"},
        {{"--fullscreen", "--headless", "--keys", "keys.txt"},
         "--fullscreen does not go with --headless"},
        {{"--keys", "keys.txt"}, "--keys needs --headless"},
        {{"--keys=keys.txt", "--scale", "2"}, "--keys needs --headless"},
        {{"--terminal", "--scale", "2"}, "--scale does not go with --terminal"},
        {{"--fullscreen", "--terminal"}, "--fullscreen does not go with --terminal"},
        {{"--terminal", "--keys", "keys.txt"}, "--keys does not go with --terminal"},
        {{"--terminal", "--window"}, "--window does not go with --terminal"},
        {{"--window", "--headless", "--keys", "k"}, "--headless does not go with --window"},
        {{"--headless", "--keys", "k", "--terminal"}, "--terminal does not go with --headless"},
    });
}

TEST(AppOptionsTest, AnOptionGivenTwiceIsRefused) {
    // Repeats are found after a name has been resolved, so "--sca" repeats "--scale" and "-h"
    // repeats "--help". Giving the same value both times does not help, and neither does the fact
    // that --help would otherwise end the program.
    expect_refused({
        {{"--scale", "2", "--scale", "3"}, "--scale given twice"},
        {{"--scale=2", "--sca", "2"}, "--scale given twice"},
        {{"--square-pixels", "--square-pixels"}, "--square-pixels given twice"},
        {{"--fullscreen", "--scale=2", "--fullscreen"}, "--fullscreen given twice"},
        {{"--headless", "--keys", "keys.txt", "--headless"}, "--headless given twice"},
        {{"--headless", "--keys", "keys.txt", "--keys=keys.txt"}, "--keys given twice"},
        {{"--headless", "--keys=keys.txt", "--screenshot", "a.png", "--screenshot=b.png"},
         "--screenshot given twice"},
        {{"-h", "--help"}, "--help given twice"},
    });
}

TEST(AppOptionsTest, OnlyOnePictureFileMayBeNamed) {
    // After "--" an argument is no longer read as an option, so "--scale" there is a second
    // picture name and is refused as such. An empty argument is refused even when no picture has
    // been named; its message ends in the space before the empty name.
    expect_refused({
        {{"a.bas", "b.bas"}, "unexpected argument b.bas"},
        {{"--headless", "a.bas", "--keys", "keys.txt", "b.bas"}, "unexpected argument b.bas"},
        {{"--headless", "--keys", "keys.txt", "a.bas", "--", "--scale"},
         "unexpected argument --scale"},
        {{"--headless", "--keys", "keys.txt", ""}, "unexpected argument "},
    });
}

// What the picture file tests open: two segments as the program saves them.
const std::string two_segments =
    "LINE ( 160 , 100 ) - ( 200 , 100 ), 13\r\n"
    "LINE ( 200 , 100 ) - ( 200 , 150 ), 13\r\n";

TEST(AppOpenPictureTest, APictureOpensAndSavesBackByteForByteWithMoreAdded) {
    TemporaryDirectory directory;
    write_file(directory.path() / "PIC.BAS", two_segments);
    // The opened segments come first in the saved file and the new one after them. The new line
    // starts at (160, 100), so opening a picture does not move the place where drawing begins.
    const auto result =
        headless(directory.path(), "Space Down Space S \"again\" Enter", {"PIC.BAS"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(directory.path() / "AGAIN.BAS"),
              two_segments + "LINE ( 160 , 100 ) - ( 160 , 105 ), 13\r\n");
    // Reading changes nothing on disk.
    EXPECT_EQ(read_file(directory.path() / "PIC.BAS"), two_segments);
}

TEST(AppOpenPictureTest, WithoutKeysThePictureIsRenderedToAScreenshot) {
    TemporaryDirectory directory;
    write_file(directory.path() / "PIC.BAS", two_segments);
    write_file(directory.path() / "keys.txt", "");
    // --headless without --keys is accepted here because a picture is named; with nothing else on
    // the command line it is refused.
    const auto shortest =
        linesketch({"--headless", "PIC.BAS", "--screenshot", "short.png"}, directory.path());
    ASSERT_EQ(shortest.status, 0) << shortest.err;
    const auto long_way = linesketch(
        {"--headless", "--keys", "keys.txt", "PIC.BAS", "--screenshot=long.png"}, directory.path());
    ASSERT_EQ(long_way.status, 0) << long_way.err;
    const Screen screen = testing::screen_from_png(directory.path() / "short.png");
    // A segment stored with colour 13 shows as index 10 on the screen, at (180, 100) in the middle
    // of the first one and at (200, 150), the very end of the second. At (160, 100), where the
    // first segment begins and where a new line would start, the index is 12 instead.
    EXPECT_EQ(screen.pixel(180, 100), 10);
    EXPECT_EQ(screen.pixel(200, 150), 10);
    EXPECT_EQ(screen.pixel(160, 100), 12);
    // Comparing the files byte by byte makes the short form an exact equal of playing an empty
    // script.
    EXPECT_EQ(read_file(directory.path() / "short.png"), read_file(directory.path() / "long.png"));
}

// One picture file that has to be refused, with the exact result. Its texts point at string
// literals, so the struct owns nothing and can be copied freely.
struct RefusedPicture {
    const char* name;
    std::optional<std::string_view> text;  // none: no such file
    // 1 when the file cannot be opened, 2 when it opens but its content is not accepted.
    int status;
    const char* message;
};

TEST(AppOpenPictureTest, APictureThatCannotBeOpenedStopsBeforeTheEditor) {
    const std::vector<RefusedPicture> cases = {
        {"missing", std::nullopt, 1, "linesketch: cannot open P.BAS: No such file or directory\n"},
        {"not a statement", "LINE ( 5 , 5 ) - ( 10 , 10 ), 13\nPSET (5, 5)\n"sv, 2,
         "linesketch: P.BAS:2: not a LINE statement\n"},
        {"off the grid", "\n\nLINE (7, 10) - (10, 10)\n"sv, 2,
         "linesketch: P.BAS:3: (7, 10) is not on the 5-pixel grid\n"},
        {"out of the cursor's range", "LINE (5,5)-(320,10)\n"sv, 2,
         "linesketch: P.BAS:1: (320, 10) is outside the cursor's range 5..315 x 5..195\n"},
        {"binary", "LINE (5,5)-(5,5)\nab\0c\n"sv, 2, "linesketch: P.BAS:2: not a text file\n"},
    };
    for (const RefusedPicture& test : cases) {
        TemporaryDirectory directory;
        if (test.text) {
            write_file(directory.path() / "P.BAS", std::string(*test.text));
        }
        // The script would write Q.BAS even though nothing new is drawn, so the absence of that
        // file shows that no key was played.
        const auto result = headless(directory.path(), "S q Enter", {"P.BAS"});
        EXPECT_EQ(result.status, test.status) << test.name;
        EXPECT_EQ(result.err, test.message) << test.name;
        // The editor never ran: nothing was saved.
        EXPECT_FALSE(fs::exists(directory.path() / "Q.BAS")) << test.name;
    }
}

// Only a regular file is a picture: a FIFO with no writer would keep the
// program waiting before it has drawn anything.
TEST(AppOpenPictureTest, WhatIsNotARegularFileIsRefusedAtOnceAndNamed) {
    TemporaryDirectory directory;
    ASSERT_EQ(::mkfifo((directory.path() / "F.BAS").c_str(), 0600), 0);
    // A device is refused as well as a FIFO, and the message says which kind of file was found.
    // Both give status 2, whereas a missing picture gives 1.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"F.BAS", "linesketch: cannot open F.BAS: a FIFO, not a picture file\n"},
        {"/dev/null",
         "linesketch: cannot open /dev/null: a character device, not a picture file\n"},
    };
    for (const auto& [name, message] : cases) {
        const auto result = headless(directory.path(), "S q Enter", {name});
        EXPECT_EQ(result.status, 2) << name;
        EXPECT_EQ(result.err, message) << name;
        EXPECT_FALSE(fs::exists(directory.path() / "Q.BAS")) << name;
    }
}

TEST(AppOpenPictureTest, AnotherColourIsSaidOnceAndSavedAs13) {
    TemporaryDirectory directory;
    // Two different colours, 4 and 2, must lead to one message and not to one for each line. The
    // small letters, the missing spaces and the plain newlines are accepted too; the save below
    // replaces them with the program's own spelling and CR LF line ends.
    write_file(directory.path() / "P.BAS", "line(5,5)-(10,5),4\nLINE (5,10)-(10,10), 2\n");
    const auto result = headless(directory.path(), "S p Enter", {"P.BAS"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err,
              "linesketch: P.BAS draws in colours other than 13; saving it will write 13\n");
    EXPECT_EQ(read_file(directory.path() / "P.BAS"),
              "LINE ( 5 , 5 ) - ( 10 , 5 ), 13\r\nLINE ( 5 , 10 ) - ( 10 , 10 ), 13\r\n");
}

// A name from outside reaches standard error with its control bytes and
// what is not UTF-8 escaped, so that it cannot retitle or recolour the
// terminal that shows the message.
TEST(AppNamesTest, EveryMessageShowsANameWithItsControlBytesEscaped) {
    // The name mixes escape sequences, a bell and the byte FF, which cannot occur in UTF-8, with
    // ordinary text that must come through unchanged. In the literal, the letter after \xff must
    // not be a hex digit, or it would become part of the escape.
    const std::string raw = "x\x1b]2;PWNED\a\x1b[31m\xffRED.bas";
    const std::string shown = "x\\x1B]2;PWNED\\x07\\x1B[31m\\xFFRED.bas";
    struct Case {
        const char* name;
        std::optional<std::string> picture;  // written under the raw name
        std::vector<std::string> arguments;
        std::string message;
    };
    // The cases cover the different places that put a file name into a message. In the screenshot
    // case the name is a missing folder and appears twice, once within the full path and once as
    // the part that is missing, and both must be escaped. /dev/null serves there as an empty key
    // script.
    const std::vector<Case> cases = {
        {"missing picture",
         std::nullopt,
         {"--headless", raw},
         "linesketch: cannot open " + shown + ": No such file or directory\n"},
        {"bad picture",
         "PSET (5, 5)\n",
         {"--headless", raw},
         "linesketch: " + shown + ":1: not a LINE statement\n"},
        {"other colour",
         "LINE (5,5)-(10,5), 4\n",
         {"--headless", raw},
         "linesketch: " + shown + " draws in colours other than 13; saving it will write 13\n"},
        {"missing key script",
         std::nullopt,
         {"--headless", "--keys", raw},
         "linesketch: cannot read the key script " + shown + ": No such file or directory\n"},
        {"bad key script",
         "Bogus\n",
         {"--headless", "--keys", raw},
         "linesketch: " + shown + ":1: unknown key: Bogus\n"},
        {"screenshot",
         std::nullopt,
         {"--headless", "--keys", "/dev/null", "--screenshot", raw + "/s.png"},
         "linesketch: cannot write the screenshot " + shown + "/s.png: " + shown +
             ": No such file or directory\n"},
    };
    for (const Case& test : cases) {
        TemporaryDirectory directory;
        if (test.picture) {
            write_file(directory.path() / raw, *test.picture);
        }
        const auto result = linesketch(test.arguments, directory.path());
        EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), test.message) << test.name;
        // Looks through the whole of standard error, not just the first line compared above, for
        // any of the three raw bytes.
        EXPECT_EQ(result.err.find_first_of("\x1b\a\xff"), std::string::npos) << test.name;
    }
}

TEST(AppOptionsTest, WithoutADisplayOrATerminalItSaysSoAndNamesHeadless) {
    TemporaryDirectory directory;
    // With no arguments the program has to pick a host itself. The display is hidden and neither
    // standard stream is a terminal, so nothing is left to pick.
    const auto result = linesketch({}, directory.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("no display and no terminal"), std::string::npos) << result.err;
    // Which of the two is not a terminal, here both.
    EXPECT_NE(result.err.find("neither standard input nor standard output is a terminal"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("--headless"), std::string::npos) << result.err;
    // Asked for by name, neither is looked for elsewhere.
    EXPECT_EQ(linesketch({"--window"}, directory.path()).status, 1);
    const auto terminal = linesketch({"--terminal"}, directory.path());
    EXPECT_EQ(terminal.status, 1);
    EXPECT_NE(terminal.err.find("neither standard input nor standard output is a terminal"),
              std::string::npos)
        << terminal.err;
}

#ifdef LINESKETCH_WINDOW
// In a terminal with no display, an option that only the window takes is an
// error, as --window is, rather than a terminal session that drops it.
TEST(AppOptionsTest, AWindowOptionWhereNoWindowCanOpenIsAnError) {
    if (!fs::exists("/usr/bin/script")) {
        GTEST_SKIP() << "script(1) is needed to give the program a terminal";
    }
    TemporaryDirectory directory;
    // Should the terminal open after all, it waits for keys: the timeout
    // ends it with a status that fails the test.
    const auto result =
        run_process({"/usr/bin/script", "-qec", "timeout 20 " + binary + " --scale 3", "/dev/null"},
                    directory.path(), {}, no_display);
    // The program's errors go to the terminal that script(1) provides, and script copies that
    // terminal to its own standard output. That is why the message is looked for in out and not in
    // err.
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_NE(result.out.find("linesketch: --scale needs the window, and no window can open"),
              std::string::npos)
        << result.out;
}
#endif

// Runs the program as a user without special rights, so that permission bits
// hold even when the tests run as root.
testing::ProcessResult headless_unprivileged(const fs::path& directory, const std::string& script,
                                             const std::vector<std::string>& extra = {}) {
    write_file(directory / "keys.txt", script);
    // The build may lie where only its owner can reach it, so the user
    // without rights runs a copy from a place anyone may enter.
    static TemporaryDirectory copies;
    const fs::path copy = copies.path() / "linesketch";
    // The copy is made on the first call and shared by later ones in the same test process; its
    // folder lives until that process ends.
    if (!fs::exists(copy)) {
        fs::copy_file(binary, copy);
        fs::permissions(copies.path(), fs::perms::owner_all | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read |
                                           fs::perms::others_exec);
    }
    std::vector<std::string> arguments = {copy.string(), "--headless", "--keys", "keys.txt"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    // Root passes permission checks whatever the bits say, so setpriv switches to another user and
    // group first. Clearing the supplementary groups drops any access root's groups would still
    // give, and "--" keeps the program's options from being read as setpriv's. Any other user runs
    // the copy directly.
    if (::geteuid() == 0) {
        arguments.insert(arguments.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                             "--clear-groups", "--"});
    }
    return run_process(arguments, directory);
}

// Gives each test a directory that the user without rights can write to, and skips the test when
// the tests run as root but cannot shed root's rights. A skip in SetUp keeps the test body from
// running at all.
class UnprivilegedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() == 0 && !fs::exists("/usr/bin/setpriv")) {
            GTEST_SKIP() << "running as root without setpriv: permission bits cannot hold";
        }
        // Anyone may enter; the tests below take rights away where they need to.
        fs::permissions(directory.path(), fs::perms::all);
    }

    TemporaryDirectory directory;
};

// Adds the shared check for saves that fail. A test first prepares the obstacle, then calls
// expect_failed_save, and finally looks at whether the obstacle itself was left as it was.
class AppFailedSaveTest : public UnprivilegedTest {
  protected:
    // A picture is drawn, a save under `name` fails, and then the same
    // picture is saved under "ok": the editor kept running with its table.
    void expect_failed_save(const std::string& name) {
        const auto result = headless_unprivileged(
            directory.path(), "Space Right Space S \"" + name + "\" Enter S o k Enter Esc");
        // A failed save is reported but does not count against the run, so the status stays 0 and
        // the later keys are still played.
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.err.find("linesketch: not saved: "), std::string::npos) << result.err;
        EXPECT_EQ(read_file(directory.path() / "OK.BAS"),
                  "LINE ( 160 , 100 ) - ( 165 , 100 ), 13\r\n");
    }
};

using AppScreenshotTest = UnprivilegedTest;

// The session does not start, so the picture it would save is not saved.
TEST_F(AppScreenshotTest, OneThatCannotBeWrittenIsRefusedBeforeTheSession) {
    fs::create_directory(directory.path() / "shots.png");
    fs::create_directory(directory.path() / "ro");
    // Both owner and others lose the right to write. When the tests run as root the program falls
    // under others, and otherwise it runs as the owner, so either set of bits alone would leave
    // one of the two able to write.
    fs::permissions(directory.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                                 fs::perms::others_read | fs::perms::others_exec);
    write_file(directory.path() / "old.png", "old");
    fs::permissions(directory.path() / "old.png", fs::perms::owner_read | fs::perms::others_read);
    // A link that points to itself cannot be resolved, which gives the error about too many
    // levels.
    fs::create_symlink("loop.png", directory.path() / "loop.png");
    // The message starts with the path as given. When a folder on the way is at fault, that folder
    // is named next, as in "ro/shot.png: ro: Permission denied"; when it is the file itself, the
    // reason follows directly.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"no/such/shot.png", "no/such/shot.png: no/such: No such file or directory"},
        {"keys.txt/shot.png", "keys.txt/shot.png: keys.txt: Not a directory"},
        {"ro/shot.png", "ro/shot.png: ro: Permission denied"},
        {"shots.png", "shots.png: Is a directory"},
        {"old.png", "old.png: Permission denied"},
        {"loop.png", "loop.png: Too many levels of symbolic links"},
    };
    for (const auto& [path, problem] : cases) {
        const auto result = headless_unprivileged(directory.path(), "Space Right Space S p Enter",
                                                  {"--screenshot", path});
        EXPECT_EQ(result.status, 1) << path;
        EXPECT_EQ(result.err, "linesketch: cannot write the screenshot " + problem + "\n");
        // remove returns false when there was nothing to remove, which is what is expected. Should
        // a P.BAS exist after all, it is also cleared away, so the next case in the same directory
        // starts without it.
        EXPECT_FALSE(fs::remove(directory.path() / "P.BAS")) << path;
    }
    // The check must leave no trace either: no trial file in the folders, and no truncation of the
    // old file.
    EXPECT_TRUE(fs::is_empty(directory.path() / "ro"));
    EXPECT_TRUE(fs::is_empty(directory.path() / "shots.png"));
    EXPECT_EQ(read_file(directory.path() / "old.png"), "old");
}

// The check follows a link as the writing does: a link in a folder that
// cannot be written, to a place in one that can, is fine.
TEST_F(AppScreenshotTest, ALinkIsCheckedWhereItLeads) {
    fs::create_directory(directory.path() / "shots");
    fs::permissions(directory.path() / "shots", fs::perms::all);
    fs::create_directory(directory.path() / "ro");
    // A relative target is resolved from the folder the link lies in, so from ro it leads up and
    // into shots. The link has to be made before the rights are taken away, as an ordinary user
    // could not create it afterwards.
    fs::create_symlink("../shots/shot.png", directory.path() / "ro" / "shot.png");
    fs::permissions(directory.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                                 fs::perms::others_read | fs::perms::others_exec);
    const auto result =
        headless_unprivileged(directory.path(), "Right", {"--screenshot", "ro/shot.png"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::is_regular_file(directory.path() / "shots" / "shot.png"));
    // The screenshot goes through the link to its target. A writer that put a new file in the
    // link's place would fail here.
    EXPECT_TRUE(fs::is_symlink(directory.path() / "ro" / "shot.png"));
}

TEST_F(AppFailedSaveTest, AMissingDirectory) {
    expect_failed_save("nodir/p");
    // The missing folder is not created, and no partial file is left in the working directory.
    EXPECT_EQ(directory_names(directory.path()), (std::vector<std::string>{"OK.BAS", "keys.txt"}));
}

TEST_F(AppFailedSaveTest, AReadOnlyExistingFileKeepsItsContent) {
    write_file(directory.path() / "P.BAS", "old picture\r\n");
    fs::permissions(directory.path() / "P.BAS",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The directory itself is writable, so the program could put a new file in place of P.BAS. It
    // has to respect the read-only file all the same and leave the old content there.
    expect_failed_save("p");
    EXPECT_EQ(read_file(directory.path() / "P.BAS"), "old picture\r\n");
    EXPECT_EQ(directory_names(directory.path()),
              (std::vector<std::string>{"OK.BAS", "P.BAS", "keys.txt"}));
}

TEST_F(AppFailedSaveTest, ANameThatIsADirectory) {
    // The typed d becomes D.BAS, so the name of the save meets this directory.
    fs::create_directory(directory.path() / "D.BAS");
    expect_failed_save("d");
    EXPECT_TRUE(fs::is_directory(directory.path() / "D.BAS"));
    EXPECT_EQ(directory_names(directory.path()),
              (std::vector<std::string>{"D.BAS", "OK.BAS", "keys.txt"}));
}

TEST_F(AppFailedSaveTest, AReadOnlyDirectory) {
    fs::create_directory(directory.path() / "ro");
    write_file(directory.path() / "ro" / "P.BAS", "old\r\n");
    // The file is written before the folder is closed, since an ordinary user could not create it
    // afterwards. Only the folder's rights change; the save must fail although P.BAS keeps the
    // bits it was created with.
    fs::permissions(directory.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                                 fs::perms::others_read | fs::perms::others_exec);
    expect_failed_save("ro/p");
    EXPECT_EQ(read_file(directory.path() / "ro" / "P.BAS"), "old\r\n");
    EXPECT_EQ(directory_names(directory.path() / "ro"), std::vector<std::string>{"P.BAS"});
}

TEST(AppSaveDirectoryTest, TheFileLandsInTheDirectoryAsTypedUnderAnUpperCaseName) {
    TemporaryDirectory directory;
    fs::create_directory(directory.path() / "art");
    // Nothing is drawn, and an empty picture is still saved. The folder keeps its small letters
    // while the file name gets capitals and its ending.
    const auto result = headless(directory.path(), "S \"art/pic\" Enter Esc");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(directory_names(directory.path() / "art"), std::vector<std::string>{"PIC.BAS"});
}

TEST_F(AppFailedSaveTest, AReplacedFileKeepsItsPermissionBits) {
    // The old text is longer than the new statement, so any of it left at the end would show in
    // the comparison below.
    write_file(directory.path() / "P.BAS", "old, and longer than the new picture\r\n");
    // Read and write for owner and others but nothing for the group is a mode that a newly created
    // file would hardly get by default, so finding it afterwards means that it was kept. The right
    // for others is also what lets the program write here when the tests run as root.
    fs::permissions(directory.path() / "P.BAS", fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::others_read |
                                                    fs::perms::others_write);
    const auto result = headless_unprivileged(directory.path(), "Space Right Space S p Enter Esc");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(directory.path() / "P.BAS"), "LINE ( 160 , 100 ) - ( 165 , 100 ), 13\r\n");
    EXPECT_EQ(fs::status(directory.path() / "P.BAS").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                  fs::perms::others_write);
    // A helper file used during the replacement would show up in this listing if it were left
    // behind.
    EXPECT_EQ(directory_names(directory.path()), (std::vector<std::string>{"P.BAS", "keys.txt"}));
}

}  // namespace
}  // namespace linesketch
