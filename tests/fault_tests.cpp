#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "os/disk_file_system.h"
#include "os/signals.h"
#include "support/file_tests.h"
#include "support/process.h"
#include "support/screen_text.h"
#include "support/session.h"
#include "support/working_directory.h"

#ifdef LINESKETCH_WINDOW
#include "hosts/window/sdl_host.h"
#include "support/sdl_events.h"
#endif

namespace linesketch {
namespace {

struct FaultCase {
    const char* name;
    FileCalls calls;
    const char* reason;
};

FileCalls with_failing_write(int error, std::size_t bytes_before) {
    FileCalls calls = system_file_calls();
    calls.write = [error, bytes_before](int fd, const void* data, std::size_t size) -> ssize_t {
        // Some bytes may still go out before the disk is full.
        if (bytes_before > 0 && size > bytes_before) {
            return ::write(fd, data, bytes_before);
        }
        errno = error;
        return -1;
    };
    return calls;
}

std::vector<FaultCase> fault_cases() {
    FileCalls fsync_fails = system_file_calls();
    fsync_fails.fsync = [](int) {
        errno = EIO;
        return -1;
    };
    FileCalls close_fails = system_file_calls();
    close_fails.close = [](int fd) {
        ::close(fd);
        errno = EIO;
        return -1;
    };
    FileCalls rename_fails = system_file_calls();
    rename_fails.rename = [](int, const char*, const char*) {
        errno = EXDEV;
        return -1;
    };
    return {
        {"full disk", with_failing_write(ENOSPC, 0),
         "P.BAS: cannot write: No space left on device"},
        {"disk full after a few bytes", with_failing_write(ENOSPC, 7),
         "P.BAS: cannot write: No space left on device"},
        {"failed sync", fsync_fails, "P.BAS: cannot write: Input/output error"},
        {"failed close", close_fails, "P.BAS: cannot write: Input/output error"},
        {"failed rename", rename_fails, "P.BAS: cannot replace: Invalid cross-device link"},
    };
}

// The same calls where the file system has no unnamed files, so that the
// temporary file has a name from the start.
FileCalls with_named_temporary_file(FileCalls calls) {
    calls.open_unnamed = [](int) {
        errno = EOPNOTSUPP;
        return -1;
    };
    return calls;
}

TEST(OsSaveFaultTest, AFailingDiskLosesNothingAndTheEditorCarriesOn) {
    for (const FaultCase& fault : fault_cases()) {
        for (const bool unnamed : {true, false}) {
            SCOPED_TRACE(fault.name);
            SCOPED_TRACE(unnamed ? "unnamed temporary file" : "named temporary file");
            TemporaryDirectory directory;
            testing::WorkingDirectory inside(directory.path());
            testing::write_file("P.BAS", old_picture);
            FileCalls calls = unnamed ? fault.calls : with_named_temporary_file(fault.calls);
            DiskFileSystem files(calls);
            testing::Session session(&files);
            session.play("Space Right Space Space S p Enter");

            EXPECT_EQ(testing::read_text_row(session.screen(), 1).text.substr(28, 11),
                      ":NOT SAVED:");
            EXPECT_EQ(session.errors(),
                      std::string("linesketch: not saved: ") + fault.reason + "\n");
            EXPECT_EQ(read_file("P.BAS"), old_picture);
            EXPECT_EQ(directory_names("."), std::vector<std::string>{"P.BAS"});
            EXPECT_FALSE(session.ended());
            EXPECT_EQ(session.state().anchor_x, 165);

            // The same picture saves once the disk works again.
            calls = unnamed ? system_file_calls() : with_named_temporary_file(system_file_calls());
            session.play("S p Enter");
            EXPECT_EQ(read_file("P.BAS"), new_picture);
            EXPECT_EQ(directory_names("."), std::vector<std::string>{"P.BAS"});
        }
    }
}

// Every name below directory, links not followed.
std::vector<std::string> names_below(const fs::path& directory) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory)) {
        names.push_back(entry.path().lexically_relative(directory).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct TypedNameCase {
    const char* typed;
    const char* file;    // as saved, or as the reason names it
    const char* reason;  // nullptr: saved
};

// The prompt adds ".bas" to whatever is typed, so a folder alone, or dots
// alone, would make a file with no name of its own (".BAS", "..BAS"): one
// that ls hides, or that a browser cannot download under its name.
TEST(PlatformSaveNameTest, ANameThatIsOnlyAFolderOrDotsIsNotSaved) {
    const std::vector<TypedNameCase> cases = {
        {"sub/", "sub/.BAS", "no name after the folder"},
        {"sub//", "sub//.BAS", "no name after the folder"},
        {"./", "./.BAS", "no name after the folder"},
        {"sub/../", "sub/../.BAS", "no name after the folder"},
        {".", "..BAS", "only dots before the extension"},
        {"..", "...BAS", "only dots before the extension"},
        {"sub/.", "sub/..BAS", "only dots before the extension"},
        {"........", ".........BAS", "only dots before the extension"},
        // A name of its own, however odd, is saved as typed.
        {".x", ".X.BAS", nullptr},
        {"x.", "X..BAS", nullptr},
        {"sub/.x", "sub/.X.BAS", nullptr},
        {". .", ". ..BAS", nullptr},
    };
    for (const TypedNameCase& test : cases) {
        SCOPED_TRACE(test.typed);
        TemporaryDirectory directory;
        testing::WorkingDirectory inside(directory.path());
        fs::create_directory("sub");
        DiskFileSystem files;
        testing::Session session(&files);

        session.play(std::string("Space Right Space Space S \"") + test.typed + "\" Enter");

        EXPECT_FALSE(session.ended());
        const std::string status = testing::read_text_row(session.screen(), 1).text;
        if (test.reason == nullptr) {
            EXPECT_EQ(status.substr(28, 7), ":SAVED:") << status;
            EXPECT_EQ(session.errors(), "");
            EXPECT_EQ(read_file(test.file), new_picture);
            continue;
        }
        EXPECT_EQ(status.substr(28, 11), ":NOT SAVED:") << status;
        EXPECT_EQ(session.errors(),
                  std::string("linesketch: not saved: ") + test.file + ": " + test.reason + "\n");
        EXPECT_EQ(names_below("."), std::vector<std::string>{"sub"});
        // The editor carries on, and a name then saves.
        session.play("S p Enter");
        EXPECT_EQ(read_file("P.BAS"), new_picture);
    }
}

// Users the tests give a shared folder and a link to, when they run as root.
constexpr uid_t folder_owner = 65533;
constexpr uid_t another_user = 65534;

// A folder like /tmp, owned by one user, that everyone may write to and
// only owners delete from, with a link in it that another user planted to
// a file outside.
void plant_in_shared_folder(const fs::path& top, const std::string& link) {
    const fs::path shared = top / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), folder_owner, folder_owner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    testing::write_file(top / "target", old_picture);
    fs::create_symlink(top / "target", shared / link);
    ASSERT_EQ(::lchown((shared / link).c_str(), another_user, another_user), 0);
}

TEST(OsSaveFaultTest, ALinkAnotherUserPlantedInASharedFolderIsNotSavedThrough) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can plant a link as another user";
    }
    TemporaryDirectory directory;
    plant_in_shared_folder(directory.path(), "P.BAS");
    const std::vector<std::string> names_before = names_below(directory.path());
    testing::WorkingDirectory inside(directory.path() / "shared");
    DiskFileSystem files;
    testing::Session session(&files);

    session.play("Space Right Space Space S p Enter");

    EXPECT_EQ(testing::read_text_row(session.screen(), 1).text.substr(28, 11), ":NOT SAVED:");
    EXPECT_EQ(session.errors(),
              "linesketch: not saved: P.BAS: a link in a shared folder that another user owns\n");
    EXPECT_EQ(read_file(directory.path() / "target"), old_picture);
    EXPECT_EQ(names_below(directory.path()), names_before);
    EXPECT_FALSE(session.ended());
}

// The screenshot's file is looked at before the session starts, links
// followed as a save follows them.
TEST(OsSaveFaultTest, TheScreenshotIsNotWrittenThroughALinkAnotherUserPlanted) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can plant a link as another user";
    }
    TemporaryDirectory directory;
    plant_in_shared_folder(directory.path(), "shot.png");
    testing::write_file(directory.path() / "keys.txt", "Space Right Space Esc");
    const std::vector<std::string> names_before = names_below(directory.path());

    const auto result = testing::run_process(
        {LINESKETCH_BINARY, "--headless", "--keys", "../keys.txt", "--screenshot", "shot.png"},
        directory.path() / "shared", {}, testing::no_display);

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "linesketch: cannot write the screenshot shot.png: a link in a shared folder that "
              "another user owns\n");
    EXPECT_EQ(read_file(directory.path() / "target"), old_picture);
    EXPECT_EQ(names_below(directory.path()), names_before);
}

// A real full disk: a tiny file system of its own, mounted in a private mount
// namespace so that nothing outside the test sees it.
TEST(OsSaveFaultTest, ARealFullDiskLeavesTheOldFile) {
    if (::geteuid() != 0 || !fs::exists("/usr/bin/unshare")) {
        GTEST_SKIP() << "mounting a small file system needs root and unshare";
    }
    TemporaryDirectory directory;
    testing::write_file(directory.path() / "keys.txt", "Space Right Space \"  \"*30 S p Enter Esc");
    const std::string script =
        "mount -t tmpfs -o size=8k tmpfs disk || exit 77\n"
        "printf '" +
        std::string("LINE ( 5 , 5 ) - ( 10 , 10 ), 13\\r\\n") +
        "' > disk/P.BAS\n"
        "head -c 4096 /dev/zero > disk/filler 2>/dev/null\n"
        "cd disk && \"$0\" --headless --keys ../keys.txt\n"
        "echo status $?; ls -a; cat P.BAS";
    fs::create_directory(directory.path() / "disk");
    const auto result =
        testing::run_process({"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh",
                              "-c", script, LINESKETCH_BINARY},
                             directory.path());
    if (result.status == 77) {
        GTEST_SKIP() << "this machine does not let the test mount: " << result.err;
    }
    EXPECT_NE(result.err.find("not saved: P.BAS: cannot write: No space left on device"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out, "status 0\n.\n..\nP.BAS\nfiller\n" + old_picture);
}

// A picture larger than the file-size limit these tests set, with room for
// one more segment.
std::string large_picture() {
    std::string text;
    for (int i = 0; i < 99; ++i) {
        text += old_picture;
    }
    return text;
}

struct SizeLimitCase {
    const char* name;
    const char* limit;  // ulimit -f, in the shell's 512-byte blocks
    std::string keys;
    bool opens_large_picture;  // P.BAS, larger than the limit
    std::vector<std::string> arguments;
    int status;
    std::string errors;
    std::vector<std::string> names;  // what is in the directory afterwards
};

// ulimit -f stands in for a disk that takes no more bytes: a write past it
// fails, and the program reports it as any failed write.
TEST(OsFileSizeLimitTest, AWritePastTheLimitFailsAndSaysSo) {
    const std::string too_large = std::strerror(EFBIG);
    const std::vector<SizeLimitCase> cases = {
        // The session goes on: a cleared picture then saves.
        {"a save",
         "2",
         "Space Right Space S p Enter C Space Right Space S q Enter Esc",
         true,
         {},
         0,
         "linesketch: not saved: P.BAS: cannot write: " + too_large + "\n",
         {"P.BAS", "Q.BAS", "keys.txt"}},
        {"the screenshot at the end",
         "1",
         "Space Right Space Esc",
         false,
         {"--screenshot", "shot.png"},
         1,
         "linesketch: cannot write the screenshot: shot.png: cannot write: " + too_large + "\n",
         {"keys.txt"}},
    };
    for (const SizeLimitCase& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryDirectory directory;
        testing::write_file(directory.path() / "keys.txt", test.keys);
        std::vector<std::string> command = {"/bin/sh", "-c",
                                            std::string("ulimit -f ") + test.limit +
                                                " && exec \"$0\" --headless --keys keys.txt \"$@\"",
                                            LINESKETCH_BINARY};
        command.insert(command.end(), test.arguments.begin(), test.arguments.end());
        if (test.opens_large_picture) {
            testing::write_file(directory.path() / "P.BAS", large_picture());
            command.emplace_back("P.BAS");
        }

        const auto result =
            testing::run_process(command, directory.path(), {}, testing::no_display);

        EXPECT_EQ(result.status, test.status) << result.err;
        EXPECT_EQ(result.err, test.errors);
        EXPECT_EQ(directory_names(directory.path()), test.names);
        if (test.opens_large_picture) {
            EXPECT_EQ(read_file(directory.path() / "P.BAS"), large_picture());
            EXPECT_EQ(read_file(directory.path() / "Q.BAS"), new_picture);
        }
    }
}

#ifdef LINESKETCH_WINDOW
// F12 in the window, in a child whose files may hold 512 bytes: a PNG of
// the screen is larger.
TEST(WindowFileSizeLimitTest, F12PastTheLimitSaysSoAndTheWindowGoesOn) {
    TemporaryDirectory directory;
    const std::string said = testing::answer_from_child([&]() -> std::string {
        std::array<int, 2> errors{};
        const rlimit limit{512, 512};
        if (::pipe(errors.data()) != 0 || ::dup2(errors[1], STDERR_FILENO) < 0 ||
            ::chdir(directory.path().c_str()) != 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return "could not limit the size of files";
        }
        ::close(errors[1]);
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        catch_signals();
        SdlHost host;
        std::string error;
        if (!host.open({2, false, false}, error)) {
            return "no window: " + error;
        }
        Screen screen;
        Keyboard keyboard;
        screen.plot_line(0, 0, 319, 199, 13);
        SDL_Event f12 = testing::key_down(SDLK_F12);
        SDL_PushEvent(&f12);
        const bool running = host.pump(screen, keyboard) == PumpResult::keep_running;
        ::close(STDERR_FILENO);
        return (running ? "" : "the window stopped; ") + testing::read_to_end(errors[0]);
    });

    EXPECT_EQ(said, std::string("linesketch: screenshot not written: linesketch-001.png: cannot "
                                "write: ") +
                        std::strerror(EFBIG) + "\n");
    EXPECT_EQ(directory_names(directory.path()), std::vector<std::string>{});
}
#endif

// The picture after the first `count` segments of the crash test's script.
std::string picture_of_first(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        const int from = std::min(160 + 5 * (i - 1), 315);
        const int to = std::min(160 + 5 * i, 315);
        text += "LINE ( " + std::to_string(from) + " , 100 ) - ( " + std::to_string(to) +
                " , 100 ), 13\r\n";
    }
    return text;
}

TEST(OsCrashSafetyTest, AKilledSaveLeavesTheOldPictureOrTheNewOneNeverAMix) {
    constexpr int segments_per_round = 40;
    std::string round;
    for (int i = 0; i < segments_per_round; ++i) {
        round += "Space Right Space S a Enter\n";
    }
    std::string script;
    for (int i = 0; i < 50; ++i) {
        script += round + "C\n";
    }
    std::vector<std::string> valid;
    for (int count = 1; count <= segments_per_round; ++count) {
        valid.push_back(picture_of_first(count));
    }
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> delay_ms(20, 400);
    int killed_with_a_file = 0;
    for (int trial = 0; trial < 15; ++trial) {
        TemporaryDirectory directory;
        testing::write_file(directory.path() / "keys.txt", script);
        const pid_t program = testing::start_process(
            {LINESKETCH_BINARY, "--headless", "--keys", "keys.txt"}, directory.path());
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
        ::kill(program, SIGKILL);
        testing::wait_process(program);
        std::vector<std::string> names = directory_names(directory.path());
        std::erase_if(names, [](const std::string& name) {
            return name == "keys.txt" || name == "out.txt" || name == "err.txt";
        });
        // A kill can come while a picture is still in its temporary file,
        // which nothing is left to remove; the picture itself is whole.
        const auto temporary = std::erase_if(
            names, [](const std::string& name) { return name.rfind(".A.BAS.", 0) == 0; });
        EXPECT_LE(temporary, 1U) << trial;
        if (names.empty()) {
            continue;  // killed before the first save was in place
        }
        ++killed_with_a_file;
        ASSERT_EQ(names, std::vector<std::string>{"A.BAS"}) << trial;
        const std::string text = read_file(directory.path() / "A.BAS");
        EXPECT_NE(std::find(valid.begin(), valid.end(), text), valid.end())
            << "trial " << trial << ": a cut or mixed picture:\n"
            << text;
    }
    EXPECT_GT(killed_with_a_file, 0) << "every kill came before the first save";
}

}  // namespace
}  // namespace linesketch
