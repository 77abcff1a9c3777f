// The folder of kept drawings against what other users (and stray files)
// may put in its way: folders others can write, links, FIFOs, files that
// are no drawing of ours, and many drawings kept already.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/kept_drawings.h"
#include "support/file_tests.h"

namespace linesketch {
namespace {

// The user the sessions run as, and another who would get at their drawings.
constexpr uid_t user = testing::ordinary_user;
constexpr uid_t other_user = 65533;

bool running_as_root() {
    return ::geteuid() == 0;
}

// What body gives, run in a process of its own by user where the tests run
// as root (who passes every mode bit and link rule), else by the user
// running them.
std::string as_user(const std::function<std::string()>& body) {
    return testing::answer_from_child(body, user);
}

// What session gives, in a session the user opens in folder, or why the
// folder was refused.
std::string session_as_user(const fs::path& folder,
                            const std::function<std::string(KeptDrawings&)>& session) {
    return as_user([&] {
        std::vector<std::string> found;
        std::string error;
        auto kept = KeptDrawings::open(folder.string(), found, error);
        return kept ? session(*kept) : "refused: " + error;
    });
}

// Gives path to owner (as root; otherwise it is the user's already) with
// the mode bits given.
void own(const fs::path& path, uid_t owner, mode_t mode) {
    if (running_as_root()) {
        ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path;
    }
    if (!fs::is_symlink(path)) {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    }
}

// Makes folder and state above it, each given to its owner with its mode
// bits.
void make_folder(const fs::path& state, const fs::path& folder, uid_t state_owner,
                 mode_t state_mode, uid_t folder_owner, mode_t folder_mode) {
    fs::create_directories(folder);
    own(state, state_owner, state_mode);
    own(folder, folder_owner, folder_mode);
}

// A start as the user: what it said, one line each, or why it would not
// keep drawings there.
std::string start_in(const fs::path& folder) {
    std::vector<std::string> found;
    std::string error;
    auto kept = KeptDrawings::open(folder.string(), found, error);
    std::string said;
    for (const std::string& line : found) {
        said += line + "\n";
    }
    return kept ? said : said + "refused: " + error;
}

class OsKeptFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The user must reach the folder from /.
        ASSERT_EQ(::chmod(directory.path().c_str(), 0755), 0);
    }

    TemporaryDirectory directory;
    fs::path state = directory.path() / "state";
    fs::path folder = state / "linesketch";
};

// Makes state/ and what is in it; true when it needs another user's files,
// which only root can make.
using Make = std::function<bool(const fs::path& state, const fs::path& folder)>;

struct FolderCase {
    const char* name;
    Make make;
    std::string refusal;  // empty when the folder is to be used; "@" is state's path
};

// FolderCase's makes: state alone; the folder in it; a link in the
// folder's place to a folder beside it. Each is given to its owner with its
// mode bits.
Make state_of(uid_t state_owner, mode_t state_mode) {
    return [=](const fs::path& state, const fs::path&) {
        fs::create_directories(state);
        own(state, state_owner, state_mode);
        return state_owner != user;
    };
}
Make folder_of(uid_t state_owner, mode_t state_mode, uid_t folder_owner, mode_t folder_mode) {
    return [=](const fs::path& state, const fs::path& folder) {
        make_folder(state, folder, state_owner, state_mode, folder_owner, folder_mode);
        return state_owner != user || folder_owner != user;
    };
}
Make link_of(uid_t state_owner, mode_t state_mode, uid_t link_owner, uid_t target_owner,
             mode_t target_mode) {
    return [=](const fs::path& state, const fs::path& folder) {
        fs::create_directories(state / "target");
        own(state / "target", target_owner, target_mode);
        fs::create_directory_symlink("target", folder);
        own(folder, link_owner, 0777);
        own(state, state_owner, state_mode);
        return state_owner != user || link_owner != user || target_owner != user;
    };
}

TEST_F(OsKeptFolderTest, AFolderOthersCouldChangeIsRefusedAndNothingIsWrittenThere) {
    const std::vector<FolderCase> cases = {
        {"the folder others may write", folder_of(user, 0700, user, 0777),
         "it can be written by other users"},
        {"its group may write it", folder_of(user, 0700, user, 0770),
         "it can be written by other users"},
        {"a folder above it others may write", state_of(user, 0777),
         "@ can be written by other users"},
        {"a folder above it of another user", folder_of(other_user, 0755, user, 0700),
         "@ belongs to another user"},
        {"the folder of another user", folder_of(user, 0700, other_user, 0755),
         "it belongs to another user"},
        {"another user's link in a shared folder above it",
         link_of(0, 01777, other_user, other_user, 0777), "it is a link another user owns"},
        {"a shared folder above it, as /tmp is", state_of(0, 01777), ""},
        {"the user's own link to a folder of theirs", link_of(user, 0700, user, user, 0700), ""},
    };
    for (const FolderCase& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove_all(state);
        if (test.make(state, folder) && !running_as_root()) {
            continue;  // only root can give files to another user
        }
        std::string refusal = test.refusal;
        if (refusal.starts_with("@")) {
            refusal = state.string() + refusal.substr(1);
        }
        const std::string said = session_as_user(folder, [](KeptDrawings& kept) {
            kept.table_changed(one_segment, 1);
            return std::string("kept");
        });
        EXPECT_EQ(said, refusal.empty() ? "kept" : "refused: " + refusal);
        if (!refusal.empty() && fs::is_directory(folder)) {
            EXPECT_TRUE(directory_names(folder).empty())
                << ::testing::PrintToString(directory_names(folder));
        }
    }
}

// Links in the folder, whoever made them, are names like any other: a
// write never goes through one to the file it points to.
TEST_F(OsKeptFolderTest, ALinkNamedLikeASessionsFileIsNeverWrittenThrough) {
    make_folder(state, folder, user, 0700, user, 0700);
    // A picture of the user's, where the user could write.
    const fs::path pictures = directory.path() / "pictures";
    fs::create_directory(pictures);
    own(pictures, user, 0700);
    const fs::path outside = pictures / "PRECIOUS.BAS";
    write_file(outside, one_segment);
    own(outside, user, 0600);
    const std::string said = session_as_user(folder, [&](KeptDrawings& kept) {
        const fs::path journal = kept.journal_path();
        // The journal's name, and the name a journal is written under
        // before it takes its own.
        fs::create_symlink(outside, journal);
        fs::path written = journal;
        written.replace_extension(".new");
        fs::create_symlink(outside, written);
        kept.table_changed(two_segments, 2);
        std::string result = fs::is_symlink(journal) ? "journal is a link; " : "";
        result += read_file(journal) == two_segments ? "" : "journal is not the table; ";
        const auto line = kept.end_session();
        return result + line.value_or("nothing said");
    });
    EXPECT_TRUE(said.starts_with("linesketch: 2 segments were not saved; kept in " +
                                 folder.string() + "/unsaved-"))
        << said;
    EXPECT_EQ(read_file(outside), one_segment);
    ASSERT_EQ(testing::kept_drawings(state).size(), 1U);
    const fs::path kept = testing::kept_drawings(state)[0];
    EXPECT_FALSE(fs::is_symlink(kept));
    EXPECT_EQ(read_file(kept), two_segments);
}

// Once open, the session's files stay in the folder it opened, whatever
// then takes the folder's name.
TEST_F(OsKeptFolderTest, AFolderSwappedMidSessionTakesNothing) {
    make_folder(state, folder, user, 0700, user, 0700);
    const fs::path moved = state / "moved";
    const fs::path elsewhere = directory.path() / "elsewhere";
    fs::create_directory(elsewhere);
    own(elsewhere, user, 0777);
    const std::string said = session_as_user(folder, [&](KeptDrawings& kept) {
        kept.table_changed(one_segment, 1);
        fs::rename(folder, moved);
        fs::create_directory_symlink(elsewhere, folder);
        kept.table_changed(two_segments, 2);
        return kept.end_session().value_or("nothing said");
    });
    EXPECT_TRUE(said.starts_with("linesketch: 2 segments were not saved; kept in ")) << said;
    EXPECT_TRUE(directory_names(elsewhere).empty())
        << ::testing::PrintToString(directory_names(elsewhere));
    std::vector<std::string> kept;
    for (const std::string& name : directory_names(moved)) {
        kept.push_back(read_file(moved / name));
    }
    EXPECT_EQ(kept, std::vector<std::string>{two_segments});
}

// What a start does with a session's files that no session of ours left,
// in place of a killed session's journal, lock or saved picture: it never
// waits on one, nor writes through one.
TEST_F(OsKeptFolderTest, AStartNeverWaitsOnAFifoOrFollowsALinkInTheFolder) {
    struct Case {
        const char* name;
        const char* odd;      // the name that is no regular file
        bool fifo;            // else a link to a picture outside
        const char* journal;  // a journal of ours beside it, or none
        std::string said;     // "@" is the folder's path
    };
    const Case cases[] = {
        {"a FIFO as the journal", "session-deadbeef.BAS", true, nullptr,
         "linesketch: @/session-deadbeef.BAS is not a drawing of linesketch's; left as it is\n"},
        {"a link as the journal", "session-deadbeef.BAS", false, nullptr,
         "linesketch: @/session-deadbeef.BAS is not a drawing of linesketch's; left as it is\n"},
        // No session of ours holds such a lock: the journal is kept.
        {"a FIFO as the lock", "session-deadbeef.lock", true, "session-deadbeef.BAS",
         "linesketch: 1 segment was not saved; kept in @/"},
        {"a link as the lock", "session-deadbeef.lock", false, "session-deadbeef.BAS",
         "linesketch: 1 segment was not saved; kept in @/"},
        {"a FIFO as the saved picture", "session-deadbeef.saved", true, "session-deadbeef.BAS",
         "linesketch: 1 segment was not saved; kept in @/"},
    };
    const fs::path outside = directory.path() / "precious.BAS";
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove_all(state);
        make_folder(state, folder, user, 0700, user, 0700);
        write_file(outside, one_segment);
        own(outside, user, 0600);
        const fs::path odd = folder / test.odd;
        if (test.fifo) {
            ASSERT_EQ(::mkfifo(odd.c_str(), 0600), 0);
        } else {
            fs::create_symlink(outside, odd);
        }
        own(odd, user, 0600);
        if (test.journal != nullptr) {
            write_file(folder / test.journal, one_segment);
            own(folder / test.journal, user, 0600);
        }
        const std::string said = as_user([&] { return start_in(folder); });
        std::string expected = test.said;
        expected.replace(expected.find('@'), 1, folder.string());
        EXPECT_TRUE(said.starts_with(expected)) << said;
        EXPECT_EQ(said.find("refused"), std::string::npos) << said;
        EXPECT_EQ(read_file(outside), one_segment);
        struct stat status {};
        if (test.journal == nullptr) {
            // Left where it was, as it was.
            ASSERT_EQ(::lstat(odd.c_str(), &status), 0);
            EXPECT_EQ(test.fifo ? S_ISFIFO(status.st_mode) : S_ISLNK(status.st_mode), true);
        }
    }
}

TEST_F(OsKeptFolderTest, AFileThatIsNoDrawingOfOursIsLeftAsItIsAndNamedOnce) {
    std::string random_bytes;
    std::srand(27);
    for (int i = 0; i < 3000; ++i) {
        random_bytes += static_cast<char>(std::rand() % 256);
    }
    std::string lines_101;
    for (int i = 0; i < 101; ++i) {
        lines_101 += one_segment;
    }
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"random bytes", random_bytes},
        {"no line end after the last line", two_segments.substr(0, two_segments.size() - 2)},
        {"line feeds alone", "LINE ( 160 , 100 ) - ( 165 , 100 ), 13\n"},
        {"a picture as a person writes it", "line (160,100)-(165,100)\r\n"},
        {"another colour", "LINE ( 160 , 100 ) - ( 165 , 100 ), 4\r\n"},
        {"a line that is no LINE statement", one_segment + "PRINT 1\r\n"},
        {"more lines than a table holds", lines_101},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove_all(state);
        fs::create_directories(folder);
        const fs::path journal = folder / "session-0badc0de.BAS";
        write_file(journal, test.bytes);
        const std::string first = start_in(folder);
        EXPECT_EQ(first, "linesketch: " + journal.string() +
                             " is not a drawing of linesketch's; left as it is\n");
        EXPECT_EQ(read_file(journal), test.bytes);
        EXPECT_TRUE(testing::kept_drawings(state).empty());
        // Named once: later starts leave it be and say nothing.
        EXPECT_EQ(start_in(folder), "");
        EXPECT_EQ(read_file(journal), test.bytes);
    }
}

// Killed sessions' journals with one time: 5,000 of them once gave 100
// kept drawings and left the rest, silently, at every start after.
TEST_F(OsKeptFolderTest, AnyNumberOfJournalsOfOneSecondIsKeptUnderNamesOfTheirOwn) {
    fs::create_directories(folder);
    constexpr int journals = 300;
    const std::string stamp = "unsaved-20260307-123456";
    // Names taken before, with a gap.
    write_file(folder / (stamp + ".BAS"), one_segment);
    write_file(folder / (stamp + "-3.BAS"), one_segment);
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 7;
    when.tm_hour = 12;
    when.tm_min = 34;
    when.tm_sec = 56;
    when.tm_isdst = -1;
    const std::time_t written = std::mktime(&when);
    for (int i = 0; i < journals; ++i) {
        std::array<char, 32> name{};
        std::snprintf(name.data(), name.size(), "session-%08x.BAS", i);
        write_file(folder / name.data(), two_segments);
        const std::array<timespec, 2> times = {timespec{written, 0}, timespec{written, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder / name.data()).c_str(), times.data(), 0), 0);
    }
    std::vector<std::string> found;
    std::string error;
    auto kept = KeptDrawings::open(folder.string(), found, error);
    ASSERT_TRUE(kept) << error;
    EXPECT_EQ(found.size(), static_cast<std::size_t>(journals));
    std::vector<std::string> names = directory_names(folder);
    std::erase_if(names, [](const std::string& name) { return name.starts_with("session-"); });
    EXPECT_EQ(names.size(), static_cast<std::size_t>(journals + 2));
    for (const int number : {2, 4, 5, journals + 2}) {
        EXPECT_TRUE(fs::exists(folder / (stamp + "-" + std::to_string(number) + ".BAS"))) << number;
    }
    EXPECT_EQ(read_file(folder / (stamp + "-2.BAS")), two_segments);
    // Only the new session's lock is left of the sessions.
    EXPECT_EQ(directory_names(folder).size(), names.size() + 1);
}

}  // namespace
}  // namespace linesketch
