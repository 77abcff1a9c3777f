#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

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

const std::string binary = LINESKETCH_BINARY;
const std::string example = "Space Right*8 Space S p i c Enter\n";
const std::string example_file = "LINE ( 160 , 100 ) - ( 200 , 100 ), 13\r\n";

testing::ProcessResult headless(const fs::path& directory, const std::string& script,
                                std::vector<std::string> extra = {}) {
    write_file(directory / "keys.txt", script);
    std::vector<std::string> arguments = {binary, "--headless", "--keys", "keys.txt"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return run_process(arguments, directory);
}

// The screen the editor shows after the same script in this process.
Screen::Pixels screen_after(const std::string& script) {
    testing::Session session;
    session.play(script);
    return session.screen().pixels();
}

void expect_screenshot_of(const fs::path& png, const std::string& script) {
    const auto image = testing::read_indexed_png(png);
    ASSERT_TRUE(image) << png;
    EXPECT_EQ(image->width, 320U);
    EXPECT_EQ(image->height, 200U);
    EXPECT_EQ(image->bit_depth, 8);
    EXPECT_EQ(image->palette, std::vector<Rgb>(default_palette().begin(), default_palette().end()));
    const Screen::Pixels expected = screen_after(script);
    EXPECT_TRUE(
        std::equal(expected.begin(), expected.end(), image->indices.begin(), image->indices.end()));
}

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

TEST(HeadlessTest, ReadsTheScriptFromStandardInput) {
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
    const auto result =
        run_process({"/usr/bin/script", "-qec",
                     binary + " --headless --keys keys.txt --screenshot shot.png", "/dev/null"},
                    directory.path());
    EXPECT_EQ(result.status, 0) << result.err;
    const Screen screen = testing::screen_from_png(directory.path() / "shot.png");
    EXPECT_EQ(testing::read_text_row(screen, 2).text.substr(0, 7), "*Break*");
    EXPECT_EQ(testing::read_text_row(screen, 3).text.substr(0, 31),
              "Hit any key to return to system");
}

TEST(HeadlessTest, ABadScriptStopsBeforeAnythingRuns) {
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
        EXPECT_EQ(result.err, "linesketch: " + message + "\n") << script;
        EXPECT_EQ(directory_names(directory.path()), std::vector<std::string>{"keys.txt"});
    }
}

TEST(HeadlessTest, AMissingScriptIsAUsageError) {
    TemporaryDirectory directory;
    const auto result = run_process({binary, "--headless", "--keys", "nope.txt"}, directory.path());
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("nope.txt"), std::string::npos) << result.err;
}

TEST(HeadlessTest, AScriptThatIsADirectoryIsAUsageError) {
    TemporaryDirectory directory;
    fs::create_directory(directory.path() / "keys");
    const auto result = run_process({binary, "--headless", "--keys", "keys"}, directory.path());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "linesketch: cannot read the key script keys: Is a directory\n");
}

TEST(HeadlessTest, AScriptFromAPipeIsReadTwiceLikeAFile) {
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

TEST(HeadlessTest, AScreenshotThatCannotBeWrittenFailsWithStatusOne) {
    TemporaryDirectory directory;
    const auto result = headless(directory.path(), "Esc", {"--screenshot", "no/such/dir.png"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot write the screenshot"), std::string::npos) << result.err;
}

TEST(OptionsTest, HelpVersionAndUnknownOptions) {
    TemporaryDirectory directory;
    const auto help = run_process({binary, "--help"}, directory.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--headless"), std::string::npos);
    const auto version = run_process({binary, "--version"}, directory.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("linesketch ", 0), 0U) << version.out;
    for (const std::vector<std::string>& bad : {std::vector<std::string>{binary, "--frobnicate"},
                                                {binary, "--headless"},
                                                {binary, "--keys"}}) {
        const auto result = run_process(bad, directory.path());
        EXPECT_EQ(result.status, 2) << bad.back();
        EXPECT_NE(result.err.find("usage:"), std::string::npos) << result.err;
    }
}

TEST(OptionsTest, WithoutADisplayTheWindowSaysSoAndNamesHeadless) {
    TemporaryDirectory directory;
    const auto result = run_process({binary}, directory.path(), {},
                                    {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("--headless"), std::string::npos) << result.err;
}

// Runs the program as a user without special rights, so that permission bits
// hold even when the tests run as root.
testing::ProcessResult headless_unprivileged(const fs::path& directory, const std::string& script) {
    write_file(directory / "keys.txt", script);
    // The build may lie where only its owner can reach it, so the user
    // without rights runs a copy from a place anyone may enter.
    static TemporaryDirectory copies;
    const fs::path copy = copies.path() / "linesketch";
    if (!fs::exists(copy)) {
        fs::copy_file(binary, copy);
        fs::permissions(copies.path(), fs::perms::owner_all | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read |
                                           fs::perms::others_exec);
    }
    std::vector<std::string> arguments = {copy.string(), "--headless", "--keys", "keys.txt"};
    if (::geteuid() == 0) {
        arguments.insert(arguments.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                             "--clear-groups", "--"});
    }
    return run_process(arguments, directory);
}

class FailedSaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() == 0 && !fs::exists("/usr/bin/setpriv")) {
            GTEST_SKIP() << "running as root without setpriv: permission bits cannot hold";
        }
        // Anyone may enter; the tests below take rights away where they need to.
        fs::permissions(directory.path(), fs::perms::all);
    }

    // A picture is drawn, a save under `name` fails, and then the same
    // picture is saved under "ok": the editor kept running with its table.
    void expect_failed_save(const std::string& name) {
        const auto result = headless_unprivileged(
            directory.path(), "Space Right Space S \"" + name + "\" Enter S o k Enter Esc");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.err.find("linesketch: not saved: "), std::string::npos) << result.err;
        EXPECT_EQ(read_file(directory.path() / "OK.BAS"),
                  "LINE ( 160 , 100 ) - ( 165 , 100 ), 13\r\n");
    }

    TemporaryDirectory directory;
};

TEST_F(FailedSaveTest, AMissingDirectory) {
    expect_failed_save("nodir/p");
    EXPECT_EQ(directory_names(directory.path()), (std::vector<std::string>{"OK.BAS", "keys.txt"}));
}

TEST_F(FailedSaveTest, AReadOnlyExistingFileKeepsItsContent) {
    write_file(directory.path() / "P.BAS", "old picture\r\n");
    fs::permissions(directory.path() / "P.BAS",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    expect_failed_save("p");
    EXPECT_EQ(read_file(directory.path() / "P.BAS"), "old picture\r\n");
    EXPECT_EQ(directory_names(directory.path()),
              (std::vector<std::string>{"OK.BAS", "P.BAS", "keys.txt"}));
}

TEST_F(FailedSaveTest, ANameThatIsADirectory) {
    fs::create_directory(directory.path() / "D.BAS");
    expect_failed_save("d");
    EXPECT_TRUE(fs::is_directory(directory.path() / "D.BAS"));
    EXPECT_EQ(directory_names(directory.path()),
              (std::vector<std::string>{"D.BAS", "OK.BAS", "keys.txt"}));
}

TEST_F(FailedSaveTest, AReadOnlyDirectory) {
    fs::create_directory(directory.path() / "ro");
    write_file(directory.path() / "ro" / "P.BAS", "old\r\n");
    fs::permissions(directory.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                                 fs::perms::others_read | fs::perms::others_exec);
    expect_failed_save("ro/p");
    EXPECT_EQ(read_file(directory.path() / "ro" / "P.BAS"), "old\r\n");
    EXPECT_EQ(directory_names(directory.path() / "ro"), std::vector<std::string>{"P.BAS"});
}

TEST(SaveDirectoryTest, TheFileLandsInTheDirectoryAsTypedUnderAnUpperCaseName) {
    TemporaryDirectory directory;
    fs::create_directory(directory.path() / "art");
    const auto result = headless(directory.path(), "S \"art/pic\" Enter Esc");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(directory_names(directory.path() / "art"), std::vector<std::string>{"PIC.BAS"});
}

TEST_F(FailedSaveTest, AReplacedFileKeepsItsPermissionBits) {
    write_file(directory.path() / "P.BAS", "old, and longer than the new picture\r\n");
    fs::permissions(directory.path() / "P.BAS", fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::others_read |
                                                    fs::perms::others_write);
    const auto result = headless_unprivileged(directory.path(), "Space Right Space S p Enter Esc");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(directory.path() / "P.BAS"), "LINE ( 160 , 100 ) - ( 165 , 100 ), 13\r\n");
    EXPECT_EQ(fs::status(directory.path() / "P.BAS").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                  fs::perms::others_write);
    EXPECT_EQ(directory_names(directory.path()), (std::vector<std::string>{"P.BAS", "keys.txt"}));
}

}  // namespace
}  // namespace linesketch
