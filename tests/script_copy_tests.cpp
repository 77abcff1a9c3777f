#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"

namespace linesketch {
namespace {

namespace fs = std::filesystem;
using testing::directory_names;
using testing::TemporaryDirectory;

// About 2 MB of comments and then the script's one save: a script cut short
// anywhere would play and save nothing.
std::string script_saving_at_its_end() {
    const std::string comment = "# " + std::string(97, '-') + "\n";
    std::string script;
    for (int line = 0; line < 20000; ++line) {
        script += comment;
    }
    return script + "Space Right Space S p Enter\n";
}

struct Feed {
    const char* name;
    const char* command;             // the shell's, ending with the program's arguments
    const char* source;              // what messages call the script
    std::vector<std::string> names;  // what the feed leaves in the directory
};

// A script that cannot be read twice reaches the program through standard
// input or through a FIFO.
const std::vector<Feed> copied_feeds = {
    {"standard input",
     "cat keys.txt | exec \"$0\" --headless --keys -",
     "standard input",
     {"keys.txt"}},
    {"a FIFO",
     "mkfifo pipe && (cat keys.txt > pipe 2>/dev/null &) && exec \"$0\" --headless --keys pipe",
     "pipe",
     {"keys.txt", "pipe"}},
};

// Plays the long script through each feed with its copy going to a place
// that holds less than the script; prepare readies that place.
void expect_copy_refused(const std::string& prepare, const std::string& reason,
                         const std::vector<std::string>& launcher,
                         const std::vector<std::string>& left_names) {
    for (const Feed& feed : copied_feeds) {
        SCOPED_TRACE(feed.name);
        TemporaryDirectory directory;
        testing::write_file(directory.path() / "keys.txt", script_saving_at_its_end());
        std::vector<std::string> command = launcher;
        command.insert(command.end(),
                       {"/bin/sh", "-c", prepare + "\n" + feed.command, LINESKETCH_BINARY});
        std::vector<std::string> environment = testing::no_display;
        environment.push_back("TMPDIR=" + directory.path().string());

        const auto result = testing::run_process(command, directory.path(), {}, environment);

        if (result.status == 77) {
            GTEST_SKIP() << "this machine cannot ready the place for the copy: " << result.err;
        }
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_EQ(result.err, "linesketch: cannot make a temporary copy of the key script " +
                                  std::string(feed.source) + ": " + reason + "\n");
        std::vector<std::string> names = feed.names;
        names.insert(names.end(), left_names.begin(), left_names.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(directory_names(directory.path()), names);
    }
}

// A file-size limit stops the copy at 1 MiB as a full disk would.
TEST(ScriptCopyTest, ACopyCutShortByTheFileSizeLimitIsAnErrorNotAShorterScript) {
    expect_copy_refused("ulimit -f 2048 || exit 77", std::strerror(EFBIG), {}, {});
}

// A real full disk: a file system of 1 MiB for TMPDIR, in a private mount
// namespace.
TEST(ScriptCopyTest, ACopyCutShortByAFullDiskIsAnErrorNotAShorterScript) {
    if (::geteuid() != 0 || !fs::exists("/usr/bin/unshare")) {
        GTEST_SKIP() << "mounting a small file system needs root and unshare";
    }
    expect_copy_refused(
        "mkdir small && mount -t tmpfs -o size=1m tmpfs small || exit 77\n"
        "export TMPDIR=\"$PWD/small\"",
        std::strerror(ENOSPC), {"/usr/bin/unshare", "--mount", "--propagation", "private"},
        {"small"});
}

// An endless input stops at the limit with the reason, before it fills the
// disk; a file over the limit is refused before it is read.
TEST(ScriptCopyTest, AScriptLargerThanTheLimitIsRefused) {
    const std::vector<Feed> feeds = {
        {"an endless standard input",
         "yes Right | exec \"$0\" --headless --keys -",
         "standard input",
         {}},
        {"an endless FIFO",
         "mkfifo pipe && (yes Right > pipe 2>/dev/null &) && exec \"$0\" --headless --keys pipe",
         "pipe",
         {"pipe"}},
        {"a file one byte over",
         "truncate -s 268435457 keys.txt && exec \"$0\" --headless --keys keys.txt",
         "keys.txt",
         {"keys.txt"}},
    };
    for (const Feed& feed : feeds) {
        SCOPED_TRACE(feed.name);
        TemporaryDirectory directory;
        std::vector<std::string> environment = testing::no_display;
        environment.push_back("TMPDIR=" + directory.path().string());

        const auto result = testing::run_process({"/bin/sh", "-c", feed.command, LINESKETCH_BINARY},
                                                 directory.path(), {}, environment);

        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_EQ(result.err, "linesketch: the key script " + std::string(feed.source) +
                                  " is larger than 256 MiB, the largest that is played\n");
        EXPECT_EQ(directory_names(directory.path()), feed.names);
    }
}

}  // namespace
}  // namespace linesketch
