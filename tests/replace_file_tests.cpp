#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "os/replace_file.h"
#include "support/file_tests.h"

namespace linesketch {
namespace {

mode_t mode_of(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Every name below directory, links not followed, so that a left temporary
// file shows.
void add_names(const fs::path& top, const fs::path& directory, std::vector<std::string>& names) {
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        names.push_back(entry.path().lexically_relative(top).string());
        if (fs::is_directory(entry.symlink_status())) {
            add_names(top, entry.path(), names);
        }
    }
}

std::vector<std::string> all_names(const fs::path& directory) {
    std::vector<std::string> names;
    add_names(directory, directory, names);
    std::sort(names.begin(), names.end());
    return names;
}

// The umask for one test; the process's own comes back afterwards.
class Umask {
  public:
    explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;
    ~Umask() { ::umask(previous_); }

  private:
    mode_t previous_;
};

// Runs body in a child process after prepare, which may take rights away or
// forbid calls; the child's death is a failure with the signal as its reason.
// Empty when prepare could not be done on this machine.
std::optional<FileResult> in_child(const std::function<bool()>& prepare,
                                   const std::function<FileResult()>& body) {
    const std::string answer = testing::answer_from_child([&]() -> std::string {
        if (!prepare()) {
            return "-";
        }
        const FileResult result = body();
        return (result.ok ? "1" : "0") + result.reason;
    });
    if (answer == "-") {
        return std::nullopt;
    }
    if (answer.empty()) {
        return FileResult{false, "the child said nothing"};
    }
    if (answer[0] != '0' && answer[0] != '1') {
        return FileResult{false, answer};  // why the child gave no answer
    }
    return FileResult{answer[0] == '1', answer.substr(1)};
}

// Root writes every file whatever its bits, so a user without rights saves.
bool become_unprivileged() {
    return testing::become_user(testing::ordinary_user);
}

FileResult replace_unprivileged(const fs::path& path) {
    const auto result =
        in_child(become_unprivileged, [&] { return replace_file(path, new_picture); });
    EXPECT_TRUE(result.has_value());
    return result.value_or(FileResult{false, "could not give up rights"});
}

struct LinkCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> links;  // name, where it points
    std::vector<const char*> old_files;
    const char* saved_as;
    const char* replaced;  // the file that is to hold the new picture
};

TEST(OsReplaceThroughLinksTest, TheFileALinkPointsToIsReplacedAndTheLinksStay) {
    const std::vector<LinkCase> cases = {
        {"a link beside its file", {{"P.BAS", "real.bas"}}, {"real.bas"}, "P.BAS", "real.bas"},
        {"a link to another directory",
         {{"art/P.BAS", "../pictures/real.bas"}},
         {"pictures/real.bas"},
         "art/P.BAS",
         "pictures/real.bas"},
        // Each link's target is read from the link's own directory.
        {"a chain of links",
         {{"P.BAS", "one/next"}, {"one/next", "../two/last"}, {"two/last", "real.bas"}},
         {"two/real.bas", "real.bas"},
         "P.BAS",
         "two/real.bas"},
        {"a link to nothing makes its file",
         {{"P.BAS", "art/new.bas"}},
         {},
         "P.BAS",
         "art/new.bas"},
        {"a link to a folder on the way",
         {{"shortcut", "pictures"}},
         {"pictures/real.bas"},
         "shortcut/real.bas",
         "pictures/real.bas"},
        {"a chain of folder links, one of them whole",
         {{"shortcut", "one/onward"}, {"one/onward", "TOP/two/"}},
         {"two/real.bas"},
         "shortcut/real.bas",
         "two/real.bas"},
        // As the kernel has it: ".." after a link is the folder above where
        // it leads.
        {"a folder link and .. after it",
         {{"one/across", "../two"}},
         {"real.bas", "one/real.bas"},
         "one/across/../real.bas",
         "real.bas"},
    };
    for (const LinkCase& test : cases) {
        SCOPED_TRACE(test.name);
        const Umask mask(022);
        TemporaryDirectory directory;
        for (const char* sub : {"art", "pictures", "one", "two"}) {
            fs::create_directory(directory.path() / sub);
        }
        for (const char* file : test.old_files) {
            write_file(directory.path() / file, old_picture);
            fs::permissions(directory.path() / file, static_cast<fs::perms>(0640));
        }
        // TOP: the test's folder, for a link to a whole path.
        auto linked = [&directory](std::string target) {
            if (target.starts_with("TOP/")) {
                target.replace(0, 3, directory.path().string());
            }
            return target;
        };
        for (const auto& [name, target] : test.links) {
            fs::create_symlink(linked(target), directory.path() / name);
        }
        const std::vector<std::string> names_before = all_names(directory.path());

        const FileResult result = replace_file(directory.path() / test.saved_as, new_picture);

        EXPECT_TRUE(result.ok) << result.reason;
        EXPECT_EQ(read_file(directory.path() / test.replaced), new_picture);
        for (const auto& [name, target] : test.links) {
            const fs::path link = directory.path() / name;
            if (!fs::is_symlink(link)) {
                ADD_FAILURE() << name << " is no longer a link";
                continue;
            }
            EXPECT_EQ(fs::read_symlink(link), linked(target)) << name;
        }
        for (const char* file : test.old_files) {
            if (std::string(file) != test.replaced) {
                EXPECT_EQ(read_file(directory.path() / file), old_picture) << file;
            }
        }
        // Bits kept, or those of any new file; no temporary file is left.
        const bool existed = !test.old_files.empty();
        EXPECT_EQ(mode_of(directory.path() / test.replaced), existed ? 0640U : 0644U);
        std::vector<std::string> names_after = all_names(directory.path());
        if (!existed) {
            std::erase(names_after, test.replaced);
        }
        EXPECT_EQ(names_after, names_before);
    }
}

TEST(OsReplaceThroughLinksTest, TheTargetKeepsItsOwner) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    TemporaryDirectory directory;
    write_file(directory.path() / "real.bas", old_picture);
    ASSERT_EQ(::chown((directory.path() / "real.bas").c_str(), 65534, 65534), 0);
    fs::create_symlink("real.bas", directory.path() / "P.BAS");

    const FileResult result = replace_file(directory.path() / "P.BAS", new_picture);

    EXPECT_TRUE(result.ok) << result.reason;
    struct stat status {};
    ASSERT_EQ(::stat((directory.path() / "real.bas").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534U);
    EXPECT_EQ(status.st_gid, 65534U);
    EXPECT_EQ(read_file(directory.path() / "real.bas"), new_picture);
}

struct RefusedCase {
    const char* name;
    std::function<void(const fs::path&)> make;  // makes P.BAS in the directory
    std::string reason;
};

TEST(OsReplaceThroughLinksTest, WhatTheTargetCannotBeIsRefusedAndNothingChanges) {
    const std::vector<RefusedCase> cases = {
        {"a link to a directory",
         [](const fs::path& directory) {
             fs::create_directory(directory / "D");
             fs::create_symlink("D", directory / "P.BAS");
         },
         std::string("P.BAS: cannot replace: ") + std::strerror(EISDIR)},
        {"a link to a pipe",
         [](const fs::path& directory) {
             ASSERT_EQ(::mkfifo((directory / "F").c_str(), 0644), 0);
             fs::create_symlink("F", directory / "P.BAS");
         },
         "P.BAS: cannot replace: not a regular file"},
        {"a link to itself",
         [](const fs::path& directory) { fs::create_symlink("P.BAS", directory / "P.BAS"); },
         std::string("P.BAS: cannot open: ") + std::strerror(ELOOP)},
        {"two links to each other",
         [](const fs::path& directory) {
             fs::create_symlink("Q.BAS", directory / "P.BAS");
             fs::create_symlink("./P.BAS", directory / "Q.BAS");
         },
         std::string("P.BAS: cannot open: ") + std::strerror(ELOOP)},
    };
    for (const RefusedCase& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryDirectory directory;
        test.make(directory.path());
        const std::vector<std::string> names_before = all_names(directory.path());
        const std::string link_before = fs::read_symlink(directory.path() / "P.BAS");

        const FileResult result = replace_file((directory.path() / "P.BAS").string(), new_picture);

        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.reason, directory.path().string() + "/" + test.reason);
        EXPECT_EQ(all_names(directory.path()), names_before);
        EXPECT_EQ(fs::read_symlink(directory.path() / "P.BAS"), link_before);
    }
}

// The rights that count are those on the target and on its directory, not
// on the link's.
TEST(OsReplaceThroughLinksTest, TheRightsOnTheTargetDecide) {
    if (::geteuid() == 0 && !in_child(become_unprivileged, [] { return FileResult{}; })) {
        GTEST_SKIP() << "cannot give up root's rights here";
    }
    TemporaryDirectory directory;
    fs::permissions(directory.path(), fs::perms::all);
    const fs::path links = directory.path() / "links";
    const fs::path art = directory.path() / "art";
    fs::create_directory(links);
    fs::create_directory(art);
    fs::permissions(art, fs::perms::all);
    write_file(art / "open.bas", old_picture);
    fs::permissions(art / "open.bas", static_cast<fs::perms>(0666));
    write_file(art / "closed.bas", old_picture);
    fs::permissions(art / "closed.bas", static_cast<fs::perms>(0444));
    fs::create_symlink("../art/open.bas", links / "OPEN.BAS");
    fs::create_symlink("../art/closed.bas", links / "CLOSED.BAS");
    fs::permissions(links, static_cast<fs::perms>(0555));

    // No temporary file can be made beside the link, but one can beside its
    // target.
    const FileResult opened = replace_unprivileged(links / "OPEN.BAS");
    EXPECT_TRUE(opened.ok) << opened.reason;
    EXPECT_EQ(read_file(art / "open.bas"), new_picture);
    EXPECT_EQ(mode_of(art / "open.bas"), 0666U);

    const FileResult closed = replace_unprivileged(links / "CLOSED.BAS");
    EXPECT_FALSE(closed.ok);
    EXPECT_EQ(closed.reason,
              (links / "CLOSED.BAS").string() + ": cannot replace: " + std::strerror(EACCES));
    EXPECT_EQ(read_file(art / "closed.bas"), old_picture);

    EXPECT_EQ(all_names(art), (std::vector<std::string>{"closed.bas", "open.bas"}));
    fs::permissions(links, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_symlink(links / "OPEN.BAS"));
    EXPECT_TRUE(fs::is_symlink(links / "CLOSED.BAS"));
}

// Users the tests give links and folders to, when they run as root.
constexpr uid_t folder_owner = 65533;
constexpr uid_t another_user = 65534;

// A link owned by owner, as another user would have planted it.
void plant_link(const fs::path& target, const fs::path& link, uid_t owner) {
    fs::create_symlink(target, link);
    ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0) << link;
}

const std::string shared_refusal = "a link in a shared folder that another user owns";

struct SharedLinkCase {
    const char* name;
    mode_t folder_mode;
    uid_t link_owner;
    bool followed;
};

// In a folder everyone may write to but only owners may delete from (/tmp),
// a link another user planted could send root's save over any file: it is
// followed only when the kernel's own rule for such links would follow it.
TEST(OsReplaceThroughLinksTest, ALinkInASharedFolderIsFollowedOnlyWhenItsOwnerIsTrusted) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can plant a link as another user";
    }
    const std::vector<SharedLinkCase> cases = {
        {"another user's link in a sticky folder all may write", 01777, another_user, false},
        {"the user's own link there", 01777, 0, true},
        {"the folder owner's link there", 01777, folder_owner, true},
        {"another user's link in a folder that is not sticky", 0777, another_user, true},
        {"another user's link in a sticky folder others may not write", 01775, another_user, true},
    };
    for (const SharedLinkCase& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryDirectory directory;
        const fs::path shared = directory.path() / "shared";
        fs::create_directory(directory.path() / "outside");
        write_file(directory.path() / "outside" / "target.bas", old_picture);
        fs::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), folder_owner, folder_owner), 0);
        ASSERT_EQ(::chmod(shared.c_str(), test.folder_mode), 0);
        plant_link(directory.path() / "outside" / "target.bas", shared / "P.BAS", test.link_owner);
        const std::vector<std::string> names_before = all_names(directory.path());
        const fs::path path = shared / "P.BAS";

        const std::optional<std::string> problem = replace_problem(path);
        const FileResult result = replace_file(path, new_picture);

        if (test.followed) {
            EXPECT_EQ(problem, std::nullopt);
            EXPECT_TRUE(result.ok) << result.reason;
            EXPECT_EQ(read_file(directory.path() / "outside" / "target.bas"), new_picture);
        } else {
            EXPECT_EQ(problem, shared_refusal);
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.reason, path.string() + ": " + shared_refusal);
            EXPECT_EQ(read_file(directory.path() / "outside" / "target.bas"), old_picture);
        }
        EXPECT_EQ(all_names(directory.path()), names_before);
        EXPECT_TRUE(fs::is_symlink(path));
    }
}

// Every link of a chain is held to the rule, wherever the chain starts.
TEST(OsReplaceThroughLinksTest, EveryLinkOfAChainIsHeldToTheRuleForSharedFolders) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can plant a link as another user";
    }
    TemporaryDirectory directory;
    const fs::path shared = directory.path() / "shared";
    const fs::path mine = directory.path() / "mine";
    fs::create_directory(directory.path() / "outside");
    write_file(directory.path() / "outside" / "target.bas", old_picture);
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    fs::create_directory(mine);
    // Another user's link outside a shared folder is followed as any link.
    plant_link("../shared/ONE", mine / "P.BAS", another_user);
    plant_link("TWO", shared / "ONE", 0);
    plant_link("../outside/target.bas", shared / "TWO", another_user);
    const std::vector<std::string> names_before = all_names(directory.path());
    const fs::path path = mine / "P.BAS";
    // The link as the chain reached it.
    const std::string planted = (mine / "../shared/TWO").string();

    const std::optional<std::string> problem = replace_problem(path);
    const FileResult result = replace_file(path, new_picture);

    EXPECT_EQ(problem, planted + ": " + shared_refusal);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, path.string() + ": " + planted + ": " + shared_refusal);
    EXPECT_EQ(read_file(directory.path() / "outside" / "target.bas"), old_picture);
    EXPECT_EQ(all_names(directory.path()), names_before);

    // Given to the user, the same chain is followed to its end.
    ASSERT_EQ(::lchown((shared / "TWO").c_str(), 0, 0), 0);
    const FileResult followed = replace_file(path, new_picture);
    EXPECT_TRUE(followed.ok) << followed.reason;
    EXPECT_EQ(read_file(directory.path() / "outside" / "target.bas"), new_picture);
    EXPECT_EQ(all_names(directory.path()), names_before);
}

// The users of the tests of folder links, when they run as root: the one
// who saves, and one who plants links where everyone may.
constexpr uid_t saving_user = 65532;
constexpr uid_t planting_user = 65533;

// Runs body as saving_user, in folder.
std::optional<FileResult> as_saving_user(const fs::path& folder,
                                         const std::function<FileResult()>& body) {
    return in_child(
        [&] { return ::chdir(folder.c_str()) == 0 && testing::become_user(saving_user); }, body);
}

struct FolderLinkCase {
    const char* name;
    mode_t shared_mode;
    uid_t shared_owner;
    uid_t link_owner;
    bool followed;
};

// A folder on the way to the file is held to the rule for links in shared
// folders as the file's own name is: with the current folder /tmp, "d/PIC"
// through another user's link d -> ~/sub would replace ~/sub/PIC.BAS.
TEST(OsReplaceThroughLinksTest, AFolderLinkInASharedFolderIsFollowedOnlyWhenItsOwnerIsTrusted) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can plant a link as another user";
    }
    const std::vector<FolderLinkCase> cases = {
        {"another user's link in a sticky folder all may write", 01777, 0, planting_user, false},
        {"the user's own link there", 01777, 0, saving_user, true},
        {"the folder owner's link there", 01777, planting_user, planting_user, true},
        {"another user's link in a folder that is not sticky", 0777, 0, planting_user, true},
        {"another user's link in a sticky folder others may not write", 01775, 0, planting_user,
         true},
    };
    for (const FolderLinkCase& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryDirectory directory;
        fs::permissions(directory.path(), static_cast<fs::perms>(0755));
        const fs::path home = directory.path() / "home";
        const fs::path shared = directory.path() / "shared";
        for (const fs::path& folder : {home, home / "sub"}) {
            fs::create_directory(folder);
            ASSERT_EQ(::chown(folder.c_str(), saving_user, saving_user), 0);
        }
        write_file(home / "sub" / "PIC.BAS", old_picture);
        ASSERT_EQ(::chown((home / "sub" / "PIC.BAS").c_str(), saving_user, saving_user), 0);
        fs::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), test.shared_owner, test.shared_owner), 0);
        ASSERT_EQ(::chmod(shared.c_str(), test.shared_mode), 0);
        plant_link(home / "sub", shared / "d", test.link_owner);
        // The same through a link of the user's own, in the user's own
        // folder, that leads to the planted one.
        plant_link("../shared/d", home / "art", saving_user);
        const std::vector<std::string> names_before = all_names(directory.path());

        const std::vector<std::pair<std::string, std::string>> saves = {
            {"d/PIC.BAS", "d"},
            {(shared / "d" / "PIC.BAS").string(), (shared / "d").string()},
            {(home / "art" / "PIC.BAS").string(), (home / "../shared/d").string()},
        };
        for (const auto& [saved, link] : saves) {
            SCOPED_TRACE(saved);
            const auto problem = as_saving_user(shared, [&saved] {
                const auto found = replace_problem(saved);
                return FileResult{!found, found.value_or("")};
            });
            const auto result =
                as_saving_user(shared, [&saved] { return replace_file(saved, new_picture); });
            ASSERT_TRUE(problem && result) << "could not become another user";

            if (test.followed) {
                EXPECT_TRUE(problem->ok) << problem->reason;
                EXPECT_TRUE(result->ok) << result->reason;
                EXPECT_EQ(read_file(home / "sub" / "PIC.BAS"), new_picture);
                write_file(home / "sub" / "PIC.BAS", old_picture);
            } else {
                EXPECT_EQ(problem->reason, link + ": " + shared_refusal);
                EXPECT_FALSE(result->ok);
                EXPECT_EQ(result->reason, saved + ": " + link + ": " + shared_refusal);
                EXPECT_EQ(read_file(home / "sub" / "PIC.BAS"), old_picture);
            }
            EXPECT_EQ(all_names(directory.path()), names_before);
        }
    }
}

// A rename gives the typed name a new file; other names of the old one keep
// the old picture.
TEST(OsReplaceHardLinkTest, OnlyTheTypedNameGetsTheNewPicture) {
    TemporaryDirectory directory;
    write_file(directory.path() / "P.BAS", old_picture);
    fs::create_hard_link(directory.path() / "P.BAS", directory.path() / "OTHER.BAS");

    const FileResult result = replace_file(directory.path() / "P.BAS", new_picture);

    EXPECT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(read_file(directory.path() / "P.BAS"), new_picture);
    EXPECT_EQ(read_file(directory.path() / "OTHER.BAS"), old_picture);
    EXPECT_EQ(fs::hard_link_count(directory.path() / "P.BAS"), 1U);
    EXPECT_EQ(fs::hard_link_count(directory.path() / "OTHER.BAS"), 1U);
    EXPECT_EQ(all_names(directory.path()), (std::vector<std::string>{"OTHER.BAS", "P.BAS"}));
}

struct DirectorySyncCase {
    int error;  // 0: the sync works
    bool ok;
    std::string reason;
};

TEST(OsReplaceDurabilityTest, AFailedSyncOfTheDirectoryIsReported) {
    const std::vector<DirectorySyncCase> cases = {
        {0, true, ""},
        {EIO, false, std::string(": cannot write: ") + std::strerror(EIO)},
        {ENOSPC, false, std::string(": cannot write: ") + std::strerror(ENOSPC)},
        // A file system that cannot sync a directory at all has nothing more
        // to make lasting.
        {EINVAL, true, ""},
    };
    for (const DirectorySyncCase& test : cases) {
        SCOPED_TRACE(test.error);
        TemporaryDirectory directory;
        fs::create_directory(directory.path() / "art");
        write_file(directory.path() / "art" / "real.bas", old_picture);
        fs::create_symlink("art/real.bas", directory.path() / "P.BAS");
        FileCalls calls = system_file_calls();
        std::vector<ino_t> synced;
        calls.sync_directory = [&](int fd) {
            struct stat status {};
            EXPECT_EQ(::fstat(fd, &status), 0);
            synced.push_back(status.st_ino);
            if (test.error == 0) {
                return ::fsync(fd);
            }
            errno = test.error;
            return -1;
        };
        const fs::path path = directory.path() / "P.BAS";

        const FileResult result = replace_file(path, new_picture, calls);

        EXPECT_EQ(result.ok, test.ok) << result.reason;
        EXPECT_EQ(result.reason, test.ok ? "" : path.string() + test.reason);
        // The directory synced is the one where the new file got its name.
        struct stat art {};
        ASSERT_EQ(::stat((directory.path() / "art").c_str(), &art), 0);
        EXPECT_EQ(synced, std::vector<ino_t>{art.st_ino});
        // The rename came first: only its lasting is in doubt.
        EXPECT_EQ(read_file(directory.path() / "art" / "real.bas"), new_picture);
        EXPECT_EQ(all_names(directory.path()),
                  (std::vector<std::string>{"P.BAS", "art", "art/real.bas"}));
    }
}

struct WriteCase {
    const char* name;
    // How much of `size` bytes the disk takes on its calls-th call, or -1.
    std::function<ssize_t(std::size_t size, int calls)> takes;
    bool ok;
    std::string reason;
};

TEST(OsReplaceWriteTest, ShortWritesGoOnAndAWriteThatTakesNothingFails) {
    const std::vector<WriteCase> cases = {
        {"a byte at a time", [](std::size_t, int) -> ssize_t { return 1; }, true, ""},
        {"half of what is left", [](std::size_t size, int) -> ssize_t { return (size + 1) / 2; },
         true, ""},
        {"nothing ever",
         [](std::size_t, int calls) -> ssize_t {
             // Stops a loop that would wait for the disk forever.
             if (calls > 1000) {
                 errno = EDOM;
                 return -1;
             }
             return 0;
         },
         false, std::string(": cannot write: ") + std::strerror(EIO)},
        {"nothing after some bytes",
         [](std::size_t size, int calls) -> ssize_t {
             if (calls > 1000) {
                 errno = EDOM;
                 return -1;
             }
             return calls == 1 ? static_cast<ssize_t>(size / 2) : 0;
         },
         false, std::string(": cannot write: ") + std::strerror(EIO)},
        {"interrupted at first",
         [](std::size_t size, int calls) -> ssize_t {
             if (calls == 1) {
                 errno = EINTR;
                 return -1;
             }
             return static_cast<ssize_t>(size);
         },
         true, ""},
    };
    for (const WriteCase& test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryDirectory directory;
        const fs::path path = directory.path() / "P.BAS";
        write_file(path, old_picture);
        FileCalls calls = system_file_calls();
        int count = 0;
        calls.write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
            const ssize_t taken = test.takes(size, ++count);
            return taken <= 0 ? taken : ::write(fd, data, static_cast<std::size_t>(taken));
        };

        const FileResult result = replace_file(path, new_picture, calls);

        EXPECT_EQ(result.ok, test.ok) << result.reason;
        EXPECT_EQ(result.reason, test.ok ? "" : path.string() + test.reason);
        EXPECT_EQ(read_file(path), test.ok ? new_picture : old_picture);
        EXPECT_EQ(all_names(directory.path()), std::vector<std::string>{"P.BAS"});
    }
}

// The default ACL of a directory, in the kernel's form: the owner and the
// group may read and write a new file, others nothing; the umask is then not
// used.
bool give_default_acl(const fs::path& directory) {
    struct Entry {
        std::uint16_t tag;
        std::uint16_t permissions;
        std::uint32_t id;
    };
    constexpr std::uint32_t version = 2;
    constexpr std::uint32_t nobody_in_particular = 0xFFFFFFFFU;
    const std::array<Entry, 3> entries = {{
        {0x01, 06, nobody_in_particular},  // owner
        {0x04, 06, nobody_in_particular},  // group
        {0x20, 00, nobody_in_particular},  // others
    }};
    std::vector<char> value(sizeof version + sizeof entries);
    std::memcpy(value.data(), &version, sizeof version);
    std::memcpy(value.data() + sizeof version, entries.data(), sizeof entries);
    return ::setxattr(directory.c_str(), "system.posix_acl_default", value.data(), value.size(),
                      0) == 0;
}

TEST(OsReplaceModeTest, ANewFileGetsTheBitsTheUmaskLeaves) {
    const std::vector<std::pair<mode_t, mode_t>> cases = {
        {022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}, {0777, 0}};
    for (const auto& [umask, bits] : cases) {
        SCOPED_TRACE(::testing::Message() << "umask " << std::oct << umask);
        TemporaryDirectory directory;
        const Umask mask(umask);

        const FileResult result = replace_file(directory.path() / "P.BAS", new_picture);

        EXPECT_TRUE(result.ok) << result.reason;
        EXPECT_EQ(mode_of(directory.path() / "P.BAS"), bits);
        fs::permissions(directory.path() / "P.BAS", fs::perms::owner_read);
        EXPECT_EQ(read_file(directory.path() / "P.BAS"), new_picture);
    }
}

// The kernel alone knows every rule for a new file's bits: with a default
// ACL on the directory the umask is not used at all.
TEST(OsReplaceModeTest, ANewFileGetsTheBitsOfAnyNewFileInItsDirectory) {
    TemporaryDirectory directory;
    if (!give_default_acl(directory.path())) {
        GTEST_SKIP() << "no default ACL here: " << std::strerror(errno);
    }
    const Umask mask(022);
    write_file(directory.path() / "other", "");

    const FileResult result = replace_file(directory.path() / "P.BAS", new_picture);

    EXPECT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(read_file(directory.path() / "P.BAS"), new_picture);
    EXPECT_EQ(mode_of(directory.path() / "other"), 0660U);
    EXPECT_EQ(mode_of(directory.path() / "P.BAS"), 0660U);
}

TEST(OsReplaceModeTest, AReplacedFileKeepsItsBitsWhateverTheUmask) {
    for (const mode_t bits : {0600U, 0640U, 0604U, 0666U, 0444U}) {
        SCOPED_TRACE(::testing::Message() << "bits " << std::oct << bits);
        if (::geteuid() != 0 && (bits & 0200) == 0) {
            continue;  // only root may replace a file it cannot write
        }
        const Umask mask(027);
        TemporaryDirectory directory;
        const fs::path path = directory.path() / "P.BAS";
        write_file(path, old_picture);
        ASSERT_EQ(::chmod(path.c_str(), bits), 0);

        const FileResult result = replace_file(path, new_picture);

        EXPECT_TRUE(result.ok) << result.reason;
        EXPECT_EQ(read_file(path), new_picture);
        EXPECT_EQ(mode_of(path), bits);
    }
}

// The umask belongs to the whole process: changing it even for a moment
// would give another thread's new files the wrong bits. The child here dies
// at its first umask call.
TEST(OsReplaceModeTest, SavingNeverChangesTheProcessUmask) {
    TemporaryDirectory directory;
    write_file(directory.path() / "OLD.BAS", old_picture);
    const auto forbid_umask = [] {
        std::array<sock_filter, 4> program = {{
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_umask, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        }};
        const sock_fprog filter = {static_cast<unsigned short>(program.size()), program.data()};
        return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
               ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
    };
    for (const char* name : {"NEW.BAS", "OLD.BAS"}) {
        SCOPED_TRACE(name);
        const auto result = in_child(
            forbid_umask, [&] { return replace_file(directory.path() / name, new_picture); });
        if (!result) {
            GTEST_SKIP() << "this machine does not let a process forbid itself a call";
        }
        EXPECT_TRUE(result->ok) << result->reason;
        EXPECT_EQ(read_file(directory.path() / name), new_picture);
    }
}

// Saves on a file system with no unnamed files: the kernel's answer there
// (an old kernel opens the directory itself, and it is no file to write).
FileCalls without_unnamed_files(int error) {
    FileCalls calls = system_file_calls();
    calls.open_unnamed = [error](int) {
        errno = error;
        return -1;
    };
    return calls;
}

struct TemporaryKind {
    const char* name;
    FileCalls calls;
};

std::vector<TemporaryKind> temporary_kinds() {
    return {
        {"unnamed temporary files", system_file_calls()},
        {"no unnamed files (EOPNOTSUPP)", without_unnamed_files(EOPNOTSUPP)},
        {"no unnamed files (EISDIR)", without_unnamed_files(EISDIR)},
        {"no unnamed files (EINVAL)", without_unnamed_files(EINVAL)},
    };
}

bool has_unnamed_files(const fs::path& directory) {
    const int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

// The save writes in the folder the name led to when it began: a folder on
// the way swapped for a link while the bytes go out (as another user could
// in /tmp) does not send the file elsewhere.
TEST(OsReplaceThroughLinksTest, AFolderSwappedForALinkDuringTheSaveChangesNothing) {
    for (const TemporaryKind& kind : temporary_kinds()) {
        SCOPED_TRACE(kind.name);
        TemporaryDirectory directory;
        const fs::path work = directory.path() / "work";
        const fs::path elsewhere = directory.path() / "elsewhere";
        fs::create_directory(work);
        fs::create_directory(elsewhere);
        write_file(work / "PIC.BAS", old_picture);
        write_file(elsewhere / "PIC.BAS", old_picture);
        FileCalls calls = kind.calls;
        bool swapped = false;
        calls.write = [&](int fd, const void* data, std::size_t size) {
            if (!swapped) {
                swapped = true;
                fs::rename(work, directory.path() / "moved");
                fs::create_symlink("elsewhere", work);
            }
            return ::write(fd, data, size);
        };

        const FileResult result = replace_file(work / "PIC.BAS", new_picture, calls);

        EXPECT_TRUE(result.ok) << result.reason;
        EXPECT_EQ(read_file(directory.path() / "moved" / "PIC.BAS"), new_picture);
        EXPECT_EQ(read_file(elsewhere / "PIC.BAS"), old_picture);
        EXPECT_EQ(all_names(directory.path()),
                  (std::vector<std::string>{"elsewhere", "elsewhere/PIC.BAS", "moved",
                                            "moved/PIC.BAS", "work"}));
    }
}

// Whatever is in the directory while the bytes are written and synced is
// what a kill at that moment would leave there.
TEST(OsReplaceTemporaryFileTest, ASaveBeingWrittenHasNoNameInTheDirectory) {
    for (const bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "over an old file" : "a new file");
        TemporaryDirectory directory;
        if (!has_unnamed_files(directory.path())) {
            GTEST_SKIP() << "this file system has no unnamed files";
        }
        const fs::path path = directory.path() / "P.BAS";
        if (exists) {
            write_file(path, old_picture);
        }
        const std::vector<std::string> names_before = all_names(directory.path());
        std::vector<std::vector<std::string>> seen;
        FileCalls calls = system_file_calls();
        calls.write = [&](int fd, const void* data, std::size_t size) {
            seen.push_back(all_names(directory.path()));
            return ::write(fd, data, size);
        };
        calls.fsync = [&](int fd) {
            seen.push_back(all_names(directory.path()));
            return ::fsync(fd);
        };

        const FileResult result = replace_file(path, new_picture, calls);

        EXPECT_TRUE(result.ok) << result.reason;
        EXPECT_EQ(read_file(path), new_picture);
        ASSERT_FALSE(seen.empty());
        for (const std::vector<std::string>& names : seen) {
            EXPECT_EQ(names, names_before);
        }
    }
}

// Saves over and over in a child, killed at random moments: a kill may come
// at any step of a save, and a later save must leave nothing behind.
TEST(OsReplaceTemporaryFileTest, NoTemporaryFileOutlivesTheNextSaveAfterKilledSaves) {
    constexpr int kills = 40;
    std::mt19937 random(20250611);
    std::uniform_int_distribution<int> delay_us(0, 3000);
    int kind_index = 0;
    for (const TemporaryKind& kind : temporary_kinds()) {
        SCOPED_TRACE(kind.name);
        ++kind_index;
        TemporaryDirectory directory;
        const fs::path path = directory.path() / "P.BAS";
        write_file(path, old_picture);
        for (int kill = 0; kill < kills; ++kill) {
            std::array<int, 2> pipe_ends{};
            ASSERT_EQ(::pipe(pipe_ends.data()), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(pipe_ends[0]);
                for (int save = 0;; ++save) {
                    replace_file(path, save % 2 == 0 ? new_picture : old_picture, kind.calls);
                    if (save == 0) {
                        const char started = 1;
                        static_cast<void>(::write(pipe_ends[1], &started, 1));
                        ::close(pipe_ends[1]);
                    }
                }
            }
            ::close(pipe_ends[1]);
            // Killed once it is saving, not while it starts.
            char started = 0;
            EXPECT_EQ(::read(pipe_ends[0], &started, 1), 1);
            ::close(pipe_ends[0]);
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            const std::string picture = read_file(path);
            EXPECT_TRUE(picture == old_picture || picture == new_picture) << picture;
        }
        std::vector<std::string> left = all_names(directory.path());
        std::erase(left, "P.BAS");
        // What the kills left before the next save, for the test's report.
        RecordProperty(std::string("left_before_the_next_save_") + std::to_string(kind_index),
                       static_cast<int>(left.size()));

        const FileResult result = replace_file(path, new_picture, kind.calls);

        EXPECT_TRUE(result.ok) << result.reason;
        EXPECT_EQ(read_file(path), new_picture);
        EXPECT_EQ(all_names(directory.path()), std::vector<std::string>{"P.BAS"});
    }
}

// The next save removes what killed saves left, and never the temporary file
// of a save still under way: here a second save of the same file runs while
// the first is writing.
TEST(OsReplaceTemporaryFileTest, ASaveLeavesTheTemporaryFileOfAnotherSaveUnderWayAlone) {
    for (const TemporaryKind& kind : temporary_kinds()) {
        SCOPED_TRACE(kind.name);
        TemporaryDirectory directory;
        const fs::path path = directory.path() / "P.BAS";
        write_file(path, old_picture);
        std::promise<void> writing;
        std::promise<void> go_on;
        std::shared_future<void> going_on = go_on.get_future().share();
        FileCalls slow = kind.calls;
        bool first_write = true;
        slow.write = [&](int fd, const void* data, std::size_t size) {
            if (first_write) {
                first_write = false;
                writing.set_value();
                going_on.wait();
            }
            return ::write(fd, data, size);
        };
        FileResult first;
        std::thread first_save([&] { first = replace_file(path, new_picture, slow); });
        writing.get_future().wait();

        const FileResult second = replace_file(path, old_picture, kind.calls);
        go_on.set_value();
        first_save.join();

        EXPECT_TRUE(second.ok) << second.reason;
        EXPECT_TRUE(first.ok) << first.reason;
        EXPECT_EQ(read_file(path), new_picture);
        EXPECT_EQ(all_names(directory.path()), std::vector<std::string>{"P.BAS"});
    }
}

// What a killed save of P.BAS leaves is a hidden file of its name and six
// letters; anything else beside it is the user's.
TEST(OsReplaceTemporaryFileTest, OnlyTheLeftTemporaryFilesOfThatFileAreRemoved) {
    for (const TemporaryKind& kind : temporary_kinds()) {
        SCOPED_TRACE(kind.name);
        TemporaryDirectory directory;
        const fs::path path = directory.path() / "P.BAS";
        write_file(path, old_picture);
        write_file(directory.path() / ".P.BAS.k1lled", "LINE ( 5 , 5 ) - (");
        const std::vector<std::string> others = {
            ".P.BAS.notes", ".P.BAS.abc-ef", ".P.BAS.abcdefg", ".Q.BAS.abcdef", "P.BAS.abcdef",
        };
        for (const std::string& name : others) {
            write_file(directory.path() / name, "mine");
        }
        fs::create_directory(directory.path() / ".P.BAS.folder");
        fs::create_symlink("P.BAS", directory.path() / ".P.BAS.linked");

        const FileResult result = replace_file(path, new_picture, kind.calls);

        EXPECT_TRUE(result.ok) << result.reason;
        EXPECT_EQ(read_file(path), new_picture);
        std::vector<std::string> expected = others;
        expected.insert(expected.end(), {".P.BAS.folder", ".P.BAS.linked", "P.BAS"});
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(all_names(directory.path()), expected);
        for (const std::string& name : others) {
            EXPECT_EQ(read_file(directory.path() / name), "mine") << name;
        }
    }
}

bool is_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4 || i + length > text.size()) {
            return false;
        }
        for (std::size_t next = i + 1; next < i + length; ++next) {
            if ((static_cast<unsigned char>(text[next]) & 0xC0U) != 0x80U) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

struct LongNameCase {
    const char* name;
    std::string target;
    bool exists;
};

// The longest names a directory holds: the temporary file beside such a
// target cannot take the whole name, and what it takes stays whole letters.
TEST(OsReplaceTemporaryFileTest, ALinkToAFileWithALongNameIsSavedThrough) {
    std::string two_byte_letters;
    for (int i = 0; i < 125; ++i) {
        two_byte_letters += "\xc3\xa9";
    }
    const std::vector<LongNameCase> cases = {
        {"250 letters, replaced", std::string(246, 'n') + ".bas", true},
        {"250 letters, made", std::string(246, 'n') + ".bas", false},
        {"255 letters, replaced", std::string(251, 'n') + ".bas", true},
        {"255 bytes of two-byte letters", two_byte_letters + "n.bas", true},
        {"255 bytes of two-byte letters after one", "n" + two_byte_letters + ".bas", true},
    };
    for (const TemporaryKind& kind : temporary_kinds()) {
        for (const LongNameCase& test : cases) {
            SCOPED_TRACE(kind.name);
            SCOPED_TRACE(test.name);
            TemporaryDirectory directory;
            const fs::path art = directory.path() / "art";
            const fs::path target = art / test.target;
            fs::create_directory(art);
            if (test.exists) {
                write_file(target, old_picture);
            }
            fs::create_symlink("art/" + test.target, directory.path() / "P.BAS");
            std::vector<std::string> names_before = all_names(directory.path());
            if (!test.exists) {
                names_before.push_back("art/" + test.target);
                std::sort(names_before.begin(), names_before.end());
            }
            // The names beside the target while the bytes are written.
            std::vector<std::string> seen;
            FileCalls calls = kind.calls;
            calls.write = [&](int fd, const void* data, std::size_t size) {
                for (const fs::directory_entry& entry : fs::directory_iterator(art)) {
                    seen.push_back(entry.path().filename());
                }
                return ::write(fd, data, size);
            };

            const FileResult result = replace_file(directory.path() / "P.BAS", new_picture, calls);

            EXPECT_TRUE(result.ok) << result.reason;
            EXPECT_EQ(read_file(target), new_picture);
            EXPECT_EQ(all_names(directory.path()), names_before);
            for (const std::string& name : seen) {
                EXPECT_TRUE(is_utf8(name)) << name;
            }
        }
    }
}

// A save killed while it writes leaves its temporary file, with the name
// the next save of that file looks for, and only that save removes it:
// here two files whose long names differ only where those of their
// temporary files are cut.
TEST(OsReplaceTemporaryFileTest, WhatAKilledSaveOfALongNameLeftIsRemovedByTheNextSaveOfThatFile) {
    const std::string first = std::string(250, 'n') + "1.BAS";
    const std::string second = std::string(250, 'n') + "2.BAS";
    const std::vector<std::string> both = {first, second};
    const std::vector<TemporaryKind> kinds = temporary_kinds();
    for (const TemporaryKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        TemporaryDirectory directory;
        for (const std::string& name : both) {
            write_file(directory.path() / name, old_picture);
            FileCalls dying = kind.calls;
            dying.write = [](int, const void*, std::size_t) -> ssize_t { ::_exit(0); };
            static_cast<void>(in_child(
                [] { return true; },
                [&] { return replace_file(directory.path() / name, new_picture, dying); }));
        }
        // Where there are unnamed files a killed save leaves nothing.
        const bool leaves_one = &kind != kinds.data() || !has_unnamed_files(directory.path());
        std::vector<std::string> left = all_names(directory.path());
        std::erase_if(left,
                      [&](const std::string& name) { return name == first || name == second; });
        ASSERT_EQ(left.size(), leaves_one ? 2U : 0U);

        const FileResult saved = replace_file(directory.path() / first, new_picture, kind.calls);

        EXPECT_TRUE(saved.ok) << saved.reason;
        EXPECT_EQ(read_file(directory.path() / first), new_picture);
        EXPECT_EQ(all_names(directory.path()).size(), leaves_one ? 3U : 2U);

        const FileResult other = replace_file(directory.path() / second, new_picture, kind.calls);

        EXPECT_TRUE(other.ok) << other.reason;
        EXPECT_EQ(read_file(directory.path() / second), new_picture);
        EXPECT_EQ(all_names(directory.path()), both);
    }
}

}  // namespace
}  // namespace linesketch
