/*
 * Checks that a drawing with unsaved segments outlives the end of a session, a SIGKILL and a
 * journal that can no longer be written. The first tests drive KeptDrawings directly: open()
 * reports what earlier sessions left, the table_ calls update a journal, and end_session() turns
 * the journal into a kept file and returns the line to show. Later ones put a recording keeper or
 * a real one behind run_session, with a host that types scripted keys, and the last run the built
 * program headless and compare its error output and files. Directories are temporary, and tests
 * that change HOME, XDG_STATE_HOME or TZ in this process put the old value back, as later tests
 * share the environment.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/session.h"
#include "os/kept_drawings.h"
#include "platform/key_text.h"
#include "platform/printable_name.h"
#include "support/file_tests.h"
#include "support/memory_file_system.h"

namespace linesketch {
namespace {

// The first segment of two_segments.
const std::string first_of_two = "LINE ( 160 , 100 ) - ( 170 , 100 ), 13\r\n";

// The names of kept drawings: unsaved-YYYYMMDD-HHMMSS.BAS, -N before .BAS
// when two end in the same second.
bool is_kept_name(std::string_view name) {
    // Both helpers eat from the front of name and leave it alone when they don't match, so a
    // failed try can be followed by another. name is this function's own view; the caller's string
    // stays as it was. For unsaved-20260307-123456.BAS they take "unsaved-", 20260307, "-" and
    // 123456, leaving ".BAS".
    auto digits = [&name](std::size_t count) {
        const bool all = name.size() >= count &&
                         std::all_of(name.begin(), name.begin() + static_cast<long>(count),
                                     [](char c) { return c >= '0' && c <= '9'; });
        name.remove_prefix(all ? count : 0);
        return all;
    };
    auto text = [&name](std::string_view expected) {
        const bool starts = name.starts_with(expected);
        name.remove_prefix(starts ? expected.size() : 0);
        return starts;
    };
    if (!text("unsaved-") || !digits(8) || !text("-") || !digits(6)) {
        return false;
    }
    // Once the second dash is eaten a digit has to follow, so "unsaved-20260307-123456-.BAS" is
    // refused while "-2.BAS" and "-10.BAS" pass.
    if (text("-") && !digits(1)) {
        return false;
    }
    while (digits(1)) {
    }
    // The comparison is with the whole rest, so a name with anything after .BAS is refused.
    return name == ".BAS";
}

// Runs session in a process of its own, which is killed with SIGKILL while
// it runs, leaving its files as a crash would; while_running comes between
// the session and the kill.
void kill_during(
    const std::filesystem::path& folder, const std::function<void(KeptDrawings&)>& session,
    const std::function<void()>& while_running = [] {}) {
    // The pipe carries one byte from the child, sent once session has returned. The parent waits
    // for it, so the kill can't come before the journal calls are done.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::vector<std::string> ignored;
        std::string error;
        auto kept = KeptDrawings::open(folder.string(), ignored, error);
        if (kept) {
            session(*kept);
        }
        // 'n' tells the parent that the folder could not be opened. A failed check in the child
        // would be recorded only in the child's memory, so the parent has to make it.
        const char byte = kept ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        // The child stays inside the scope of kept until it is killed. Leaving the scope would run
        // the destructor and tidy up, which a crash doesn't do.
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent has closed its own write end by now, so a child that dies early makes this read
    // return 0 and fail the check instead of blocking for good.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    while_running();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Checked last, so that the child is killed and reaped even when it answered 'n'. An ASSERT
    // returns from this helper alone: the calling test is marked failed but runs on.
    ASSERT_EQ(byte, 'y');
}

// Sets an environment variable (unsets it for null) until the end of the
// scope.
class ScopedVariable {
  public:
    // The old value is copied before the variable is set, because setenv may invalidate the string
    // getenv returned. An empty before_ means the variable was unset, which differs from its being
    // set to "". The name is kept as a pointer and has to outlive the object; the callers pass
    // literals.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        const char* before = std::getenv(name);
        if (before != nullptr) {
            before_ = before;
        }
        set(value);
    }
    // A copy would restore the variable a second time, at the end of its own scope.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ~ScopedVariable() { set(before_ ? before_->c_str() : nullptr); }

  private:
    // Also calls tzset, since a change of TZ reaches the C library's time zone state reliably only
    // through it. For other variables the call changes nothing.
    void set(const char* value) {
        if (value != nullptr) {
            ::setenv(name_, value, 1);
        } else {
            ::unsetenv(name_);
        }
        ::tzset();
    }

    const char* name_;
    std::optional<std::string> before_;
};

// Gives a test a folder two levels below a temporary directory, neither level made yet, so that
// open() has to create both. Lines about drawings left by earlier sessions arrive in found.
class OsKeptDrawingsTest : public ::testing::Test {
  protected:
    // May return null after a failed EXPECT; the tests use the result without another check.
    std::unique_ptr<KeptDrawings> open() {
        std::string error;
        auto kept = KeptDrawings::open(folder.string(), found, error);
        EXPECT_TRUE(kept) << error;
        return kept;
    }

    // The kept drawings in the folder, by name.
    std::vector<std::string> kept_files() const {
        std::vector<std::string> names;
        for (const std::string& name : directory_names(folder)) {
            if (is_kept_name(name)) {
                names.push_back(name);
            }
        }
        return names;
    }

    // The order matters: folder is computed from directory, and members are initialized in the
    // order they are declared.
    TemporaryDirectory directory;
    fs::path folder = directory.path() / "state" / "linesketch";
    std::vector<std::string> found;
};

TEST_F(OsKeptDrawingsTest, TheFolderIsMadeWithItsParentsForTheUserAlone) {
    const auto kept = open();
    for (const fs::path& made : {folder, folder.parent_path()}) {
        struct stat status {};
        ASSERT_EQ(::stat(made.c_str(), &status), 0) << made;
        // The mask keeps just the permission bits, leaving out the file type that st_mode also
        // holds. 0700 is asked of the parent too, which open() made on the way.
        EXPECT_EQ(status.st_mode & 0777, 0700U) << made;
    }
    EXPECT_TRUE(found.empty());
}

TEST_F(OsKeptDrawingsTest, AnUnsavedTableIsKeptWithTheBytesASaveWrites) {
    auto kept = open();
    // The second call passes the whole table, not just the new segment. The journal then equals
    // two_segments, so a call replaces what the journal held and doesn't append to it.
    kept->table_changed(one_segment, 1);
    kept->table_changed(two_segments, 2);
    // The journal holds the table while the session runs.
    EXPECT_EQ(read_file(kept->journal_path()), two_segments);
    const auto line = kept->end_session();
    // Destroying the object before the folder is listed lets the check below cover the lock as
    // well as the journal.
    kept.reset();
    const auto names = kept_files();
    // An ASSERT, not an EXPECT, because names[0] is read below and would be out of range for an
    // empty list.
    ASSERT_EQ(names.size(), 1U) << ::testing::PrintToString(directory_names(folder));
    // Nothing else is left: no journal, no lock.
    EXPECT_EQ(directory_names(folder), names);
    EXPECT_EQ(read_file(folder / names[0]), two_segments);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line,
              "linesketch: 2 segments were not saved; kept in " + (folder / names[0]).string());
}

TEST_F(OsKeptDrawingsTest, NothingIsKeptOnceASaveOrAClearLeftNothingUnsaved) {
    struct Ending {
        const char* name;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*session)(KeptDrawings&);
    };
    const Ending endings[] = {
        {"nothing drawn", [](KeptDrawings&) {}},
        {"saved",
         [](KeptDrawings& kept) {
             kept.table_changed(one_segment, 1);
             kept.table_saved();
         }},
        {"cleared",
         [](KeptDrawings& kept) {
             kept.table_changed(two_segments, 2);
             kept.table_changed("", 0);
         }},
    };
    for (const Ending& ending : endings) {
        auto kept = open();
        ending.session(*kept);
        // The journal has to be gone while the session still runs, before end_session could remove
        // it. A kill at this point would then leave no drawing for the next start to report.
        EXPECT_FALSE(fs::exists(kept->journal_path())) << ending.name;
        EXPECT_EQ(kept->end_session(), std::nullopt) << ending.name;
        kept.reset();
        // An empty folder is also what the next round starts from, since the rounds share it.
        EXPECT_TRUE(directory_names(folder).empty())
            << ending.name << ": " << ::testing::PrintToString(directory_names(folder));
    }
}

TEST_F(OsKeptDrawingsTest, ASegmentAfterASaveIsUnsavedAgain) {
    auto kept = open();
    kept->table_changed(one_segment, 1);
    kept->table_saved();
    kept->table_changed(two_segments, 2);
    const auto line = kept->end_session();
    ASSERT_TRUE(line);
    // The count is 2 although one_segment was saved: what matters is which segments of the present
    // table the save held, not how many were added since. The first segment of two_segments
    // differs from the saved one.
    EXPECT_NE(line->find("2 segments were not saved"), std::string::npos) << *line;
    ASSERT_EQ(kept_files().size(), 1U);
    EXPECT_EQ(read_file(folder / kept_files()[0]), two_segments);
}

TEST_F(OsKeptDrawingsTest, SessionsAtOnceNeverTouchEachOthersJournal) {
    auto first = open();
    first->table_changed(one_segment, 1);
    // A second session starts while the first runs, and ends with nothing.
    auto second = open();
    // found[0] is evaluated only when the check fails, and then there is an element to print.
    EXPECT_TRUE(found.empty()) << found[0];
    EXPECT_NE(second->journal_path(), first->journal_path());
    second->table_changed(two_segments, 2);
    second->table_saved();
    EXPECT_EQ(second->end_session(), std::nullopt);
    second.reset();
    // The second session has written, saved and ended by now; the first one's journal must still
    // hold its own table.
    EXPECT_EQ(read_file(first->journal_path()), one_segment);
    // Both end in the same second with unsaved segments: two kept files.
    auto third = open();
    third->table_changed(two_segments, 2);
    ASSERT_TRUE(first->end_session());
    ASSERT_TRUE(third->end_session());
    // If the clock moves on between the two ends the names differ by their time, otherwise by -N,
    // and is_kept_name takes both. Comparing the contents shows that neither drawing replaced the
    // other.
    const auto names = kept_files();
    ASSERT_EQ(names.size(), 2U);
    EXPECT_NE(read_file(folder / names[0]), read_file(folder / names[1]));
}

// A session killed with SIGKILL leaves its journal, which the next start keeps.
TEST_F(OsKeptDrawingsTest, TheNextStartKeepsTheJournalOfAKilledSession) {
    kill_during(
        folder, [](KeptDrawings& kept) { kept.table_changed(two_segments, 2); },
        [&] {
            // While it runs, a start leaves its journal alone.
            auto running = open();
            // The child still holds its lock here, so its journal counts as in use. A start that
            // took it would move the file from under a running session.
            EXPECT_TRUE(found.empty());
            EXPECT_TRUE(kept_files().empty());
        });

    // next stays open to the end of the test, so the folder then holds two entries: the kept
    // drawing and the lock of next, which has no journal as it was told of no table.
    auto next = open();
    ASSERT_EQ(found.size(), 1U);
    const auto names = kept_files();
    ASSERT_EQ(names.size(), 1U);
    EXPECT_EQ(read_file(folder / names[0]), two_segments);
    EXPECT_EQ(found[0],
              "linesketch: 2 segments were not saved; kept in " + (folder / names[0]).string());
    // The killed session's lock went with it; only the new session's is left.
    EXPECT_EQ(directory_names(folder).size(), 2U);
}

TEST_F(OsKeptDrawingsTest, AJournalWithoutItsLockIsKeptAndAnEmptyOneRemoved) {
    fs::create_directories(folder);
    // Three leftovers: a journal with no lock file, and an empty journal beside a lock file that
    // no process holds. The first is kept with its segment counted, the other two are removed
    // without a line, so found has one entry.
    write_file(folder / "session-0badc0de.BAS", one_segment);
    write_file(folder / "session-00000000.BAS", "");
    write_file(folder / "session-00000000.lock", "");
    auto kept = open();
    ASSERT_EQ(found.size(), 1U);
    EXPECT_NE(found[0].find("1 segment was not saved"), std::string::npos) << found[0];
    ASSERT_EQ(kept_files().size(), 1U);
    EXPECT_EQ(read_file(folder / kept_files()[0]), one_segment);
    for (const char* gone :
         {"session-0badc0de.BAS", "session-00000000.BAS", "session-00000000.lock"}) {
        EXPECT_FALSE(fs::exists(folder / gone)) << gone;
    }
}

// The next start counts what no save held, as the end would have.
TEST_F(OsKeptDrawingsTest, AKilledSessionsDrawingIsToldWithTheSegmentsNoSaveHeld) {
    struct Case {
        const char* name;
        void (*session)(KeptDrawings&);
        // The part of the line that tells the count. In the last two cases the table has 2
        // segments and 1 of them, first_of_two, was saved or opened, which leaves 1. The count has
        // to survive the kill, so the next start can't work it out from the two segments in the
        // journal alone.
        const char* said;
    };
    const Case cases[] = {
        {"nothing saved",
         [](KeptDrawings& kept) {
             kept.table_changed(one_segment, 1);
             kept.table_changed(two_segments, 2);
         },
         "2 segments were not saved"},
        {"one saved, one drawn after",
         [](KeptDrawings& kept) {
             kept.table_changed(first_of_two, 1);
             kept.table_saved();
             kept.table_changed(two_segments, 2);
         },
         "1 segment was not saved"},
        {"one opened, one drawn after",
         [](KeptDrawings& kept) {
             kept.table_opened(first_of_two);
             kept.table_changed(two_segments, 2);
         },
         "1 segment was not saved"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Removes the kept file of the round before, so that one name is expected in each round.
        fs::remove_all(folder);
        kill_during(folder, test.session);
        auto next = open();
        const auto names = kept_files();
        ASSERT_EQ(names.size(), 1U);
        EXPECT_EQ(read_file(folder / names[0]), two_segments);
        EXPECT_EQ(found, std::vector<std::string>{"linesketch: " + std::string(test.said) +
                                                  "; kept in " + (folder / names[0]).string()});
        // found belongs to the fixture and lives through the loop; a line left in it would spoil
        // the comparison in the next round.
        found.clear();
        // Nothing else of the killed session is left.
        EXPECT_EQ(directory_names(folder).size(), 2U)
            << ::testing::PrintToString(directory_names(folder));
    }
}

TEST_F(OsKeptDrawingsTest, AKilledSessionsJournalIsKeptUnderTheTimeItWasLastWritten) {
    // The time in the name is local time, so the zone is fixed to make the expected name the same
    // on each machine. It has to stay in force until open() has named the file.
    const ScopedVariable zone("TZ", "UTC0");
    fs::create_directories(folder);
    const fs::path journal = folder / "session-0badc0de.BAS";
    write_file(journal, two_segments);
    // 7 March 2026, 12:34:56: a day that is not its month.
    const std::time_t written = 1772886896;
    // The first entry is the access time and the second the modification time. Setting them in the
    // past separates the time of the last write from the time of this start, which a wrong name
    // would show.
    const std::array<timespec, 2> times = {timespec{written, 0}, timespec{written, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, journal.c_str(), times.data(), 0), 0);
    auto kept = open();
    EXPECT_EQ(kept_files(), std::vector<std::string>{"unsaved-20260307-123456.BAS"});
}

// A full disk mid-session, made here by a limit on the size of files.
TEST_F(OsKeptDrawingsTest, AJournalThatCannotBeWrittenIsToldOfOnceAndTheEndSaysWhatIsKept) {
    // A segment line such as this has 40 bytes: 38 characters, a carriage return and a line feed.
    // Tables of one, two and three segments thus take 40, 80 and 120 bytes.
    const std::string three_segments = two_segments + "LINE ( 175 , 105 ) - ( 180 , 105 ), 13\r\n";
    for (const bool room_at_the_end : {true, false}) {
        SCOPED_TRACE(room_at_the_end ? "room again at the end" : "no room at the end");
        fs::remove_all(folder);
        // Run in a child because the size limit and the ignored signal belong to the whole process
        // and would reach the tests after this one. SIGXFSZ is ignored since by default it ends
        // the process; ignored, the write fails with "File too large" instead.
        const std::string answer = testing::answer_from_child([&] {
            ::signal(SIGXFSZ, SIG_IGN);
            std::vector<std::string> ignored;
            std::string error;
            auto kept = KeptDrawings::open(folder.string(), ignored, error);
            if (!kept) {
                return "refused: " + error;
            }
            std::string said;
            // Collects the lines reported while the session runs. They come back ahead of the line
            // from end_session, so the parent can check the order as well as the words.
            kept->report_to([&said](const std::string& line) { said += line + "\n"; });
            kept->table_changed(one_segment, 1);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            const rlimit before = limit;
            // 60 bytes leave room for the 40 of one segment but not for the 80 of two. Only the
            // soft limit is lowered, which lets the process raise it again later without
            // privileges.
            limit.rlim_cur = 60;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // The first of these calls fails and is reported. The second fails too and must add no
            // line.
            kept->table_changed(two_segments, 2);
            kept->table_changed(three_segments, 3);
            if (room_at_the_end) {
                ::setrlimit(RLIMIT_FSIZE, &before);
            }
            return said + kept->end_session().value_or("nothing said");
        });
        const auto names = kept_files();
        const std::string journal_start =
            "linesketch: the unsaved drawing cannot be kept in " + folder.string() + "/session-";
        const std::string told = ".BAS: File too large; only a save keeps it now\n";
        // Said once, when it began.
        ASSERT_TRUE(answer.starts_with(journal_start)) << answer;
        const std::size_t told_at = answer.find(told);
        ASSERT_NE(told_at, std::string::npos) << answer;
        // Everything after the first notice. A notice given twice would stand at the start of this
        // text and fail the checks on it below.
        const std::string end_line = answer.substr(told_at + told.size());
        ASSERT_EQ(names.size(), 1U) << answer;
        const std::string kept_path = (folder / names[0]).string();
        if (room_at_the_end) {
            // With room again, end_session writes the latest table, so the two failed calls in
            // between lose nothing.
            EXPECT_EQ(end_line, "linesketch: 3 segments were not saved; kept in " + kept_path);
            EXPECT_EQ(read_file(folder / names[0]), three_segments);
        } else {
            EXPECT_TRUE(end_line.starts_with(
                "linesketch: 3 segments were not saved and could not be kept: " + folder.string() +
                "/session-"))
                << end_line;
            EXPECT_TRUE(
                end_line.ends_with(".BAS: File too large; as it was before, with 1 of "
                                   "them, it is kept in " +
                                   kept_path))
                << end_line;
            // The failed writes left the last good journal whole, so the kept file has the 1
            // segment of the first call and not a cut-off table of 60 bytes.
            EXPECT_EQ(read_file(folder / names[0]), one_segment);
        }
    }
}

TEST_F(OsKeptDrawingsTest, AFolderThatCannotBeMadeSaysWhy) {
    // folder is state/linesketch, so a plain file called state makes creating it fail with the
    // system's text for ENOTDIR.
    write_file(directory.path() / "state", "a file where the folder would go");
    std::string error;
    EXPECT_FALSE(KeptDrawings::open(folder.string(), found, error));
    EXPECT_EQ(error, "Not a directory");
}

TEST(OsKeptLineTest, NamesTheFileFromTheHomeFolderAndEscapesControlBytes) {
    const char* home = std::getenv("HOME");
    // A copy, because the setenv below may invalidate the string that home points to.
    const std::string saved_home = home != nullptr ? home : "";
    ::setenv("HOME", "/home/ada", 1);
    EXPECT_EQ(kept_line(3, "/home/ada/.local/state/linesketch/unsaved-20261225-031500.BAS"),
              "linesketch: 3 segments were not saved; kept in "
              "~/.local/state/linesketch/unsaved-20261225-031500.BAS");
    // /home/adam begins with the characters of /home/ada but is another folder, so the home folder
    // must match up to a slash before it is shortened to ~.
    EXPECT_EQ(
        kept_line(1, "/home/adam/x/unsaved-20261225-031500.BAS"),
        "linesketch: 1 segment was not saved; kept in /home/adam/x/unsaved-20261225-031500.BAS");
    EXPECT_EQ(
        kept_line(2, "/tmp/\x1b]2;PWNED\a/unsaved-1.BAS"),
        "linesketch: 2 segments were not saved; kept in /tmp/\\x1B]2;PWNED\\x07/unsaved-1.BAS");
    ::setenv("HOME", saved_home.c_str(), 1);
}

TEST(PlatformPrintableNameTest, EscapesWhatCouldSteerATerminal) {
    struct Case {
        const char* name;
        std::string raw;
        std::string shown;
    };
    // Each row gives a raw name and the text to show. Escaped bytes become \x and two capital hex
    // digits, and a backslash is doubled so that a name containing the characters \x41 can't pass
    // for an escaped byte. Valid UTF-8 stays, except for control characters and those that change
    // the direction of text. The last row holds characters just outside the escaped ranges, such
    // as U+2065 before U+2066, to catch a range that is one too wide. Some literals are split
    // because a hex escape would also swallow a following 1 or f.
    const Case cases[] = {
        {"plain", "pic.bas", "pic.bas"},
        {"utf-8 kept", "caf\xc3\xa9.bas", "caf\xc3\xa9.bas"},
        {"escape and bell", "a\x1b[31mb\a", "a\\x1B[31mb\\x07"},
        {"line feed and delete", "a\nb\x7f", "a\\x0Ab\\x7F"},
        {"backslash doubled", "a\\x41", "a\\\\x41"},
        {"not utf-8", "a\xff\xc3", "a\\xFF\\xC3"},
        {"8-bit control",
         "a\xc2\x9b"
         "1m",
         "a\\xC2\\x9B1m"},
        {"overlong slash", "\xc0\xaf", "\\xC0\\xAF"},
        {"right-to-left override",
         "a\xe2\x80\xae"
         "fdp.bas",
         "a\\xE2\\x80\\xAEfdp.bas"},
        {"embeddings", "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad",
         "\\xE2\\x80\\xAA\\xE2\\x80\\xAB\\xE2\\x80\\xAC\\xE2\\x80\\xAD"},
        {"isolates", "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9",
         "\\xE2\\x81\\xA6\\xE2\\x81\\xA7\\xE2\\x81\\xA8\\xE2\\x81\\xA9"},
        {"marks", "\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\\xE2\\x80\\x8E\\xE2\\x80\\x8F\\xD8\\x9C"},
        {"their neighbours kept", "\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b",
         "\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printable_name(c.raw), c.shown) << c.name;
    }
}

TEST(OsKeptDrawingsFolderTest, IsNamedWithOneSlashBetweenItsParts) {
    struct Case {
        const char* state;
        const char* home;
        const char* folder;
    };
    // A null state means that XDG_STATE_HOME is unset, so HOME decides. The rows with a trailing
    // slash, or with nothing but a slash, would show a doubled slash if the parts were joined
    // blindly.
    const Case cases[] = {
        {nullptr, "/", "/.local/state/linesketch"},
        {nullptr, "/home/ada/", "/home/ada/.local/state/linesketch"},
        {"/", "/home/ada", "/linesketch"},
        {"/var/state/", "/home/ada", "/var/state/linesketch"},
    };
    for (const Case& test : cases) {
        const ScopedVariable state("XDG_STATE_HOME", test.state);
        const ScopedVariable home("HOME", test.home);
        EXPECT_EQ(kept_drawings_folder(), test.folder) << test.home;
    }
}

// A user the user database does not know, with no usable variable.
TEST(OsKeptDrawingsFolderTest, NoFolderIsToldWithTheReasonForEachPlaceLookedAt) {
    // The child has to switch to another user id, which needs root.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run as a user the user database does not know";
    }
    constexpr uid_t unknown_user = 54321;
    struct Case {
        const char* state;
        const char* home;
        const char* why;
    };
    const Case cases[] = {
        {nullptr, nullptr,
         "XDG_STATE_HOME is not set, HOME is not set and the user database names no home folder"},
        {"state", "docs",
         "XDG_STATE_HOME is not an absolute path (state), HOME is not an absolute path (docs) and "
         "the user database names no home folder"},
    };
    for (const Case& test : cases) {
        const auto folders = [&test] {
            const ScopedVariable state("XDG_STATE_HOME", test.state);
            const ScopedVariable home("HOME", test.home);
            // The bar separates the folder from the reason, so one string carries both answers out
            // of the child. The expected text begins with the bar because no folder is named. The
            // string is built before the two variables are restored.
            return kept_drawings_folder() + "|" + no_kept_drawings_folder();
        };
        const std::string answer = testing::answer_from_child(folders, unknown_user);
        EXPECT_EQ(answer, "|" + std::string(test.why));
    }
}

TEST(OsKeptDrawingsFolderTest, FollowsTheStateHomeThenTheHomeFolder) {
    const char* state = std::getenv("XDG_STATE_HOME");
    const std::string saved_state = state != nullptr ? state : "";
    const char* home = std::getenv("HOME");
    const std::string saved_home = home != nullptr ? home : "";
    ::setenv("HOME", "/home/ada", 1);
    ::setenv("XDG_STATE_HOME", "/var/state", 1);
    EXPECT_EQ(kept_drawings_folder(), "/var/state/linesketch");
    // A relative one is to be ignored, as an unset one.
    ::setenv("XDG_STATE_HOME", "state", 1);
    EXPECT_EQ(kept_drawings_folder(), "/home/ada/.local/state/linesketch");
    ::unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(kept_drawings_folder(), "/home/ada/.local/state/linesketch");
    ::setenv("HOME", saved_home.c_str(), 1);
    // The last case left the variable unset, which is already right if it was unset at the start.
    if (state != nullptr) {
        ::setenv("XDG_STATE_HOME", saved_state.c_str(), 1);
    }
}

// A host that types its keys one per poll, then ends the session as a
// closed window does, or finds memory gone.
class ScriptedHost final : public Host {
  public:
    enum class End { quit, out_of_memory };
    ScriptedHost(std::vector<std::string> keys, End end) : keys_(std::move(keys)), end_(end) {}

    // The end is looked for before a key is typed, so it comes on the poll after the last key and
    // the editor has had a poll for each one. next_ stays at the end, so polling again after quit
    // gives quit again.
    PumpResult pump(const Screen& /*screen*/, Keyboard& keyboard) override {
        if (next_ == keys_.size()) {
            if (end_ == End::out_of_memory) {
                throw std::bad_alloc();
            }
            return PumpResult::quit;
        }
        keyboard.press_key(keys_[next_++]);
        return PumpResult::keep_running;
    }
    void wait_for_key(const Screen& /*screen*/, Keyboard& /*keyboard*/) override {}
    bool can_ask_for_key() const override { return false; }
    // Counted rather than just noted, so a test can tell one restore from two.
    void restore_display() override { ++restored; }

    int restored = 0;

  private:
    std::vector<std::string> keys_;
    std::size_t next_ = 0;
    End end_;
};

// What the editor told its keeper, one line a call.
class RecordingKeeper final : public DrawingKeeper {
  public:
    void table_changed(std::string_view picture, int segment_count) override {
        // The picture is copied into the line, since a string_view may point at text that is gone
        // by the time the test compares.
        calls.push_back("changed " + std::to_string(segment_count) + ": " + std::string(picture));
    }
    void table_saved() override { calls.emplace_back("saved"); }

    std::vector<std::string> calls;
};

TEST(EditorDrawingKeeperTest, HearsOfEveryChangeOfTheTableAndEverySaveButNoCursorStep) {
    const std::string right = extended_key(scan_right);
    // A Right moves the cursor by 5: from 160 to 165 for the first Space, then to 175 for the
    // second, which completes the segment. The Right after the save makes no call. Had C left the
    // cursor where it was, the next segment would start at 180; it starts at 160, so a clear puts
    // the cursor back at the start.
    ScriptedHost host(
        {right, " ", right, right, " ", "S", "a", "\r", right, "C", "C", " ", " ", "S", "b", "\r"},
        ScriptedHost::End::quit);
    testing::MemoryFileSystem files;
    std::ostringstream errors;
    RecordingKeeper keeper;
    Platform platform(host, files, errors, &keeper);
    EXPECT_EQ(run_session(platform, host, {}, errors), 0);
    const std::vector<std::string> expected = {
        "changed 1: LINE ( 165 , 100 ) - ( 175 , 100 ), 13\r\n",
        "saved",
        // The second C finds nothing to clear.
        "changed 0: ",
        "changed 1: LINE ( 160 , 100 ) - ( 160 , 100 ), 13\r\n",
        "saved",
    };
    EXPECT_EQ(keeper.calls, expected);
}

TEST(EditorDrawingKeeperTest, AFailedSaveLeavesTheTableUnsaved) {
    ScriptedHost host({" ", " ", "S", "a", "\r"}, ScriptedHost::End::quit);
    testing::MemoryFileSystem files;
    // Makes the save of "a" fail, so the keys that end in "saved" in the test above must produce
    // no such call here. The drawing then still counts as unsaved at the end.
    files.fail_reason = "A.BAS: No space left on device";
    std::ostringstream errors;
    RecordingKeeper keeper;
    Platform platform(host, files, errors, &keeper);
    run_session(platform, host, {}, errors);
    EXPECT_EQ(keeper.calls,
              std::vector<std::string>{"changed 1: LINE ( 160 , 100 ) - ( 160 , 100 ), 13\r\n"});
}

// run_session, keeping drawings in the folder OsKeptDrawingsTest makes.
using AppSessionTest = OsKeptDrawingsTest;

TEST_F(AppSessionTest, AnEndingTheEditorCannotGoOnFromGivesTheDisplayBackAndKeepsTheDrawing) {
    auto kept = open();
    ScriptedHost host({" ", extended_key(scan_right), " "}, ScriptedHost::End::out_of_memory);
    testing::MemoryFileSystem files;
    std::ostringstream errors;
    // The platform gets a bare pointer, so kept has to outlive the session; it is declared first
    // for that. It also remains usable after run_session has failed, and the test calls
    // end_session itself below.
    Platform platform(host, files, errors, kept.get());
    EXPECT_EQ(run_session(platform, host, {}, errors), 1);
    EXPECT_EQ(host.restored, 1);
    EXPECT_EQ(errors.str(), "linesketch: cannot go on: std::bad_alloc\n");
    const auto line = kept->end_session();
    ASSERT_TRUE(line);
    ASSERT_EQ(kept_files().size(), 1U);
    EXPECT_EQ(read_file(folder / kept_files()[0]), one_segment);
}

// The program itself, headless: it keeps nothing unless asked, so that
// scripts and tests leave no files behind.
class AppKeepUnsavedTest : public ::testing::Test {
  protected:
    // Puts the program first and the headless options last, with the test's own arguments in
    // between. The process runs in the temporary directory, so keys.txt and saved pictures such as
    // K.BAS are found there, and XDG_STATE_HOME sends kept drawings there too. A second call
    // overwrites keys.txt.
    testing::ProcessResult linesketch(std::vector<std::string> arguments, const std::string& keys) {
        write_file(directory.path() / "keys.txt", keys);
        arguments.insert(arguments.begin(), LINESKETCH_BINARY);
        arguments.insert(arguments.end(), {"--headless", "--keys", "keys.txt"});
        std::vector<std::string> environment = testing::no_display;
        environment.push_back("XDG_STATE_HOME=" + state.string());
        return testing::run_process(arguments, directory.path(), {}, environment);
    }

    TemporaryDirectory directory;
    fs::path state = directory.path() / "state";
    fs::path folder = state / "linesketch";
};

TEST_F(AppKeepUnsavedTest, TheHeadlessRunnerKeepsOnlyWhenAsked) {
    // Draws from (160, 100) to (170, 100), moves down to 105, then draws from (170, 105) to (175,
    // 105). These are the two lines of two_segments.
    const std::string keys = "Space Right*2 Space Down Space Right Space";
    const auto plain = linesketch({}, keys + " Esc\n");
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err, "");
    // Not even the state folder may be made when keeping was not asked for.
    EXPECT_FALSE(fs::exists(state));

    const auto kept = linesketch({"--keep-unsaved=yes"}, keys + " Esc\n");
    EXPECT_EQ(kept.status, 0) << kept.err;
    std::vector<std::string> names = directory_names(folder);
    ASSERT_EQ(names.size(), 1U) << kept.err;
    EXPECT_TRUE(is_kept_name(names[0])) << names[0];
    EXPECT_EQ(kept.err, "linesketch: 2 segments were not saved; kept in " +
                            (folder / names[0]).string() + "\n");
    // Exactly what a save of the same table writes.
    const auto saved = linesketch({}, keys + " S k Enter Esc\n");
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(read_file(folder / names[0]), read_file(directory.path() / "K.BAS"));
    EXPECT_EQ(read_file(folder / names[0]), two_segments);

    // With nothing new since the save, nothing more is kept or said.
    const auto after_save = linesketch({"--keep-unsaved=yes"}, keys + " S k Enter Esc\n");
    EXPECT_EQ(after_save.err, "");
    // The same list as before: nothing was added, and the drawing kept by the earlier run is still
    // there.
    EXPECT_EQ(directory_names(folder), names);
}

TEST_F(AppKeepUnsavedTest, AnOpenedPictureIsNotUnsavedUntilItChanges) {
    write_file(directory.path() / "OLD.BAS", one_segment);
    // Moves the cursor without drawing, so the table is still the picture in OLD.BAS.
    auto opened = linesketch({"--keep-unsaved=yes", "OLD.BAS"}, "Right Down Esc\n");
    EXPECT_EQ(opened.err, "");
    EXPECT_TRUE(directory_names(folder).empty());
    auto changed = linesketch({"--keep-unsaved=yes", "OLD.BAS"}, "C Esc\n");
    // A clear leaves nothing to keep either.
    EXPECT_EQ(changed.err, "");
    changed = linesketch({"--keep-unsaved=yes", "OLD.BAS"}, "Space Right Space Esc\n");
    // The opened segment is in a file already; the whole table is kept.
    const auto kept = testing::kept_drawings(state);
    ASSERT_EQ(kept.size(), 1U) << changed.err;
    EXPECT_EQ(changed.err,
              "linesketch: 1 segment was not saved; kept in " + kept[0].string() + "\n");
    // The file has 2 segments although the line counts 1: the opened one is in OLD.BAS, but the
    // kept file must be a complete picture on its own.
    EXPECT_EQ(read_file(kept[0]), one_segment + "LINE ( 160 , 100 ) - ( 165 , 100 ), 13\r\n");
}

// What the line at the end says, and what is kept, after saves, clears,
// undo and redo: nothing when the table is the picture last saved, else the
// whole table and how many of its segments no save holds.
TEST_F(AppKeepUnsavedTest, TheEndKeepsWhatNoSaveHoldsAndSaysHowMuch) {
    const std::string two = "Space Right*2 Space Down Space Right Space";
    const std::string third = "LINE ( 175 , 105 ) - ( 180 , 105 ), 13\r\n";
    struct Case {
        const char* name;
        std::string keys;
        const char* said;  // before "; kept in", or empty for nothing kept
        std::string kept;
    };
    // The count and the decision to keep are separate. After a save of two and one more drawn, the
    // table has 3 segments and 1 is in no save. After a save and one Undo, the 1 segment left is
    // in the save, so the count is 0, yet the table differs from the saved picture and is kept
    // with a line of its own. An empty table is not kept, and a clear undone gives back the saved
    // picture, so neither leaves a file.
    const Case cases[] = {
        {"two drawn", two, "2 segments were not saved", two_segments},
        {"both undone", two + " Undo Undo", "", ""},
        {"one of two undone", two + " Undo", "1 segment was not saved", first_of_two},
        {"undone and redone", two + " Undo Redo", "2 segments were not saved", two_segments},
        {"one drawn after a save", two + " S k Enter Space Right Space", "1 segment was not saved",
         two_segments + third},
        {"a save, a clear, and the clear undone", two + " S k Enter C Undo", "", ""},
        {"a save, then a clear", two + " S k Enter C", "", ""},
        {"a save, then one undone", two + " S k Enter Undo",
         "every segment is in a save, but not the drawing as it stands", first_of_two},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case expects one kept file or none, so those of earlier cases have to go first.
        fs::remove_all(state);
        const auto result = linesketch({"--keep-unsaved=yes"}, test.keys + " Esc\n");
        EXPECT_EQ(result.status, 0);
        const auto kept = testing::kept_drawings(state);
        if (std::string(test.said).empty()) {
            EXPECT_EQ(result.err, "");
            EXPECT_TRUE(kept.empty());
            continue;
        }
        ASSERT_EQ(kept.size(), 1U) << result.err;
        EXPECT_EQ(result.err,
                  "linesketch: " + std::string(test.said) + "; kept in " + kept[0].string() + "\n");
        EXPECT_EQ(read_file(kept[0]), test.kept);
    }
}

TEST_F(AppKeepUnsavedTest, AFolderThatCannotBeMadeNeverStopsTheEditor) {
    write_file(state, "a file in the folder's place");
    const auto result = linesketch({"--keep-unsaved=yes"}, "Space Right Space S k Enter Esc\n");
    EXPECT_EQ(result.status, 0);
    // The whole error output: the notice at the start and nothing at the end, since the table was
    // saved. The exit status stays 0 because failing to keep drawings doesn't count as a failure
    // of the session.
    EXPECT_EQ(result.err, "linesketch: unsaved drawings cannot be kept in " + folder.string() +
                              ": Not a directory; only a save keeps this drawing\n");
    EXPECT_EQ(read_file(directory.path() / "K.BAS"), one_segment);
}

TEST_F(AppKeepUnsavedTest, AFolderOthersCouldWriteIsRefusedAndTheSessionRunsOn) {
    fs::create_directories(folder);
    // Set separately because the mode of a newly made directory is narrowed by the umask, which
    // could take away the write permission for others that this test needs.
    fs::permissions(folder, fs::perms::all);
    const auto result = linesketch({"--keep-unsaved=yes"}, "Space Right Space S k Enter Esc\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "linesketch: unsaved drawings cannot be kept in " + folder.string() +
                              ": it can be written by other users; only a save keeps this "
                              "drawing\n");
    EXPECT_EQ(read_file(directory.path() / "K.BAS"), one_segment);
    // The refusal has to come before anything is written, so neither a journal nor a lock may be
    // in the folder.
    EXPECT_TRUE(directory_names(folder).empty());
}

// The journal's writes fail from the second segment on (a full disk, here a
// limit on the size of files): the user hears of it then, once, and at the
// end hears what was kept.
TEST_F(AppKeepUnsavedTest, AJournalThatCannotBeWrittenIsToldOfWhenItHappens) {
    const char* const limit_command = "/usr/bin/prlimit";
    if (::access(limit_command, X_OK) != 0) {
        GTEST_SKIP() << limit_command << " (util-linux) is needed to limit the size of files";
    }
    // Three segments of 40 bytes each. The 40 bytes after the first fit under the limit of 60, the
    // 80 after the second don't, so the notice comes at the second and the kept file holds the
    // first alone.
    write_file(directory.path() / "keys.txt",
               "Space Right*2 Space Down Space Right Space Space Right Space Esc\n");
    // Starts the process directly instead of through linesketch(), because prlimit has to stand in
    // front of the program. The limit lasts for the whole run, so the write at the end fails too.
    const auto result =
        testing::run_process({limit_command, "--fsize=60", LINESKETCH_BINARY, "--headless",
                              "--keep-unsaved=yes", "--keys", "keys.txt"},
                             directory.path(), {}, {"XDG_STATE_HOME=" + state.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    const auto kept = testing::kept_drawings(state);
    ASSERT_EQ(kept.size(), 1U) << result.err;
    EXPECT_EQ(read_file(kept[0]), first_of_two);
    const std::string journal = folder.string() + "/session-";
    const std::string told = ".BAS: File too large";
    std::istringstream lines(result.err);
    std::string line;
    // The path of the journal has a part that changes from run to run, so the lines are compared
    // by their start and their end.
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_TRUE(line.starts_with("linesketch: the unsaved drawing cannot be kept in " + journal));
    EXPECT_TRUE(line.ends_with(told + "; only a save keeps it now")) << line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_TRUE(
        line.starts_with("linesketch: 3 segments were not saved and could not be kept: " + journal))
        << line;
    EXPECT_TRUE(line.ends_with(told + "; as it was before, with 1 of them, it is kept in " +
                               kept[0].string()))
        << line;
    // Two lines in all: the failure at the third segment must not be told again.
    EXPECT_FALSE(std::getline(lines, line)) << line;
}

TEST_F(AppKeepUnsavedTest, TheOptionTakesYesOrNo) {
    const auto result = linesketch({"--keep-unsaved=maybe"}, "Esc\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.err.starts_with("linesketch: --keep-unsaved needs yes or no\n"))
        << result.err;
    // Gives the value as a separate argument, where the other tests use an equals sign. A segment
    // is drawn, so the missing state folder comes from the "no" and not from an empty table.
    const auto off = linesketch({"--keep-unsaved", "no"}, "Space Right Space Esc\n");
    EXPECT_EQ(off.status, 0);
    EXPECT_FALSE(fs::exists(state));
}

}  // namespace
}  // namespace linesketch
