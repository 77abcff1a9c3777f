// Drawings that earlier sessions kept, as a new session finds them: the list
// the hosts show, and the reopen that takes the newest over, so that it is
// never lost and never kept twice.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/kept_drawings.h"
#include "support/file_tests.h"
#include "support/png_reader.h"

namespace linesketch {
namespace {

const std::string three_segments = two_segments + "LINE ( 175 , 105 ) - ( 180 , 105 ), 13\r\n";
// The first segment of two_segments.
const std::string first_of_two = "LINE ( 160 , 100 ) - ( 170 , 100 ), 13\r\n";

// The names, in order, of what a list holds.
std::vector<std::string> names_of(const std::vector<KeptDrawing>& drawings) {
    std::vector<std::string> names;
    for (const KeptDrawing& drawing : drawings) {
        names.push_back(drawing.name);
    }
    return names;
}

class OsKeptReopenTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(folder); }

    std::unique_ptr<KeptDrawings> open() {
        std::string error;
        auto kept = KeptDrawings::open(folder.string(), found, error);
        EXPECT_TRUE(kept) << error;
        if (kept) {
            kept->report_to([this](const std::string& line) { reported.push_back(line); });
            kept->taken_to([this](const std::string& path) { taken.push_back(path); });
        }
        return kept;
    }

    void keep(const std::string& name, const std::string& picture) {
        write_file(folder / name, picture);
    }

    std::string kept_in(const std::string& name) const { return (folder / name).string(); }

    TemporaryDirectory directory;
    fs::path folder = directory.path() / "state" / "linesketch";
    std::vector<std::string> found;
    std::vector<std::string> reported;
    std::vector<std::string> taken;
};

// Newest first by the time in the name, the N-th of a second after the
// (N-1)-th however many digits N has; a killed session's journal, kept by
// this start, among them; what is named like a kept drawing and is none is
// neither listed nor counted.
TEST_F(OsKeptReopenTest, TheStartListsTheNewestKeptDrawingsWithTheirTimeAndSegments) {
    for (int day = 1; day <= 9; ++day) {
        keep("unsaved-2024010" + std::to_string(day) + "-000000.BAS", one_segment);
    }
    keep("unsaved-20260307-123456.BAS", two_segments);
    keep("unsaved-20260307-123456-2.BAS", one_segment);
    keep("unsaved-20260307-123456-10.BAS", three_segments);
    keep("unsaved-20991231-235959.BAS", "not a picture\r\n");
    keep("unsaved-notes.BAS", one_segment);
    keep("unsaved-20990101-000000.txt", one_segment);
    // A session killed on 1 March 2030 at noon, its lock gone with it.
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    const fs::path journal = folder / "session-0badc0de.BAS";
    write_file(journal, two_segments);
    const std::time_t written = 1898596800;
    const std::array<timespec, 2> times = {timespec{written, 0}, timespec{written, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, journal.c_str(), times.data(), 0), 0);

    const auto kept = open();
    ASSERT_TRUE(kept);
    ASSERT_EQ(found.size(), 1U) << ::testing::PrintToString(found);
    EXPECT_EQ(found[0], "linesketch: 2 segments were not saved; kept in " +
                            kept_in("unsaved-20300301-120000.BAS"));
    EXPECT_EQ(kept->earlier_count(), 13U);
    EXPECT_EQ(
        names_of(kept->earlier()),
        (std::vector<std::string>{"unsaved-20300301-120000.BAS", "unsaved-20260307-123456-10.BAS",
                                  "unsaved-20260307-123456-2.BAS", "unsaved-20260307-123456.BAS",
                                  "unsaved-20240109-000000.BAS", "unsaved-20240108-000000.BAS",
                                  "unsaved-20240107-000000.BAS", "unsaved-20240106-000000.BAS",
                                  "unsaved-20240105-000000.BAS", "unsaved-20240104-000000.BAS"}));
    EXPECT_EQ(kept->earlier()[0],
              (KeptDrawing{"unsaved-20300301-120000.BAS", "2030-03-01 12:00:00", 2}));
    EXPECT_EQ(kept->earlier()[1],
              (KeptDrawing{"unsaved-20260307-123456-10.BAS", "2026-03-07 12:34:56", 3}));
    EXPECT_EQ(kept->earlier()[2].segments, 1);
    ::unsetenv("TZ");
    ::tzset();
}

// What becomes of a drawing taken over, by how the session goes on: it is
// the session's own, gone once a save or a clear leaves nothing unsaved,
// kept again (under its own name while it is as it was) otherwise.
TEST_F(OsKeptReopenTest, ATakenOverDrawingGoesOnceSavedOrClearedAndIsKeptAgainOtherwise) {
    const std::string newest = "unsaved-20260307-123456.BAS";
    const std::string older = "unsaved-20260101-000000.BAS";
    struct Case {
        const char* name;
        std::function<void(KeptDrawings&)> session;
        std::string said;          // the end's line before "; kept in", or empty
        bool same_name;            // kept again under the name it had
        std::string kept_picture;  // what is kept again, if anything
    };
    const std::vector<Case> cases = {
        {"left as it was", [](KeptDrawings&) {}, "2 segments were not saved", true, two_segments},
        {"a segment added", [](KeptDrawings& kept) { kept.table_changed(three_segments, 3); },
         "3 segments were not saved", false, three_segments},
        {"a segment added and undone",
         [](KeptDrawings& kept) {
             kept.table_changed(three_segments, 3);
             kept.table_changed(two_segments, 2);
         },
         "2 segments were not saved", true, two_segments},
        {"saved", [](KeptDrawings& kept) { kept.table_saved(); }, "", false, ""},
        {"cleared", [](KeptDrawings& kept) { kept.table_changed("", 0); }, "", false, ""},
        {"a segment added, then saved",
         [](KeptDrawings& kept) {
             kept.table_changed(three_segments, 3);
             kept.table_saved();
         },
         "", false, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        keep(newest, two_segments);
        keep(older, one_segment);
        taken.clear();
        auto kept = open();
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->earlier_count(), 2U);
        EXPECT_EQ(kept->take_over_kept(), two_segments);
        EXPECT_EQ(taken, std::vector<std::string>{kept_in(newest)});
        EXPECT_TRUE(reported.empty()) << reported[0];
        // The kept file is the session's journal now; the older one stays.
        EXPECT_FALSE(fs::exists(folder / newest));
        EXPECT_EQ(read_file(kept->journal_path()), two_segments);
        EXPECT_EQ(names_of(kept->earlier()), std::vector<std::string>{older});
        EXPECT_EQ(kept->earlier_count(), 1U);

        test.session(*kept);
        const auto line = kept->end_session();
        kept.reset();
        std::vector<fs::path> again = testing::kept_drawings(directory.path() / "state");
        std::erase(again, folder / older);
        EXPECT_EQ(read_file(folder / older), one_segment);
        if (test.said.empty()) {
            EXPECT_EQ(line, std::nullopt);
            EXPECT_TRUE(again.empty()) << again[0];
            EXPECT_EQ(directory_names(folder), std::vector<std::string>{older});
            continue;
        }
        ASSERT_EQ(again.size(), 1U);
        EXPECT_EQ(again[0].filename() == newest, test.same_name) << again[0];
        EXPECT_EQ(read_file(again[0]), test.kept_picture);
        EXPECT_EQ(line, "linesketch: " + test.said + "; kept in " + again[0].string());
        EXPECT_EQ(directory_names(folder).size(), 2U)
            << ::testing::PrintToString(directory_names(folder));
    }
}

// A session that never ends (killed, crashed) leaves the drawing it took
// over as its journal, which the next start keeps, once, whole.
TEST_F(OsKeptReopenTest, ATakenOverDrawingOfASessionThatNeverEndedIsKeptByTheNextStart) {
    keep("unsaved-20260307-123456.BAS", two_segments);
    {
        // The picture it opened holds a segment of the drawing it takes
        // over: counted against that picture, the drawing would lose one.
        auto kept = open();
        ASSERT_TRUE(kept);
        kept->table_opened(first_of_two);
        kept->table_changed(first_of_two + one_segment, 2);
        // What it drew is kept first, as an end would keep it.
        ASSERT_EQ(kept->take_over_kept(), two_segments);
        ASSERT_EQ(reported.size(), 1U);
        EXPECT_TRUE(reported[0].starts_with("linesketch: 1 segment was not saved; kept in " +
                                            folder.string() + "/unsaved-"))
            << reported[0];
        // No end: the lock goes as a killed session's does.
    }
    found.clear();
    auto next = open();
    ASSERT_TRUE(next);
    ASSERT_EQ(found.size(), 1U) << ::testing::PrintToString(found);
    // No save holds any of it.
    EXPECT_TRUE(found[0].starts_with("linesketch: 2 segments were not saved; kept in "))
        << found[0];
    std::vector<std::string> pictures;
    for (const fs::path& path : testing::kept_drawings(directory.path() / "state")) {
        pictures.push_back(read_file(path));
    }
    std::sort(pictures.begin(), pictures.end());
    EXPECT_EQ(pictures, (std::vector<std::string>{first_of_two + one_segment, two_segments}));
}

// Two sessions at once that list the same drawings: each takes over another,
// and a reopen with nothing left to open says so and changes nothing.
TEST_F(OsKeptReopenTest, TwoSessionsNeverTakeOverTheSameDrawing) {
    keep("unsaved-20260307-123456.BAS", two_segments);
    keep("unsaved-20260101-000000.BAS", one_segment);
    auto first = open();
    auto second = open();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(names_of(second->earlier()), names_of(first->earlier()));
    EXPECT_EQ(first->take_over_kept(), two_segments);
    EXPECT_EQ(second->take_over_kept(), one_segment);
    EXPECT_EQ(taken, (std::vector<std::string>{kept_in("unsaved-20260307-123456.BAS"),
                                               kept_in("unsaved-20260101-000000.BAS")}));
    EXPECT_TRUE(reported.empty()) << reported[0];
    for (KeptDrawings* kept : {first.get(), second.get()}) {
        EXPECT_EQ(kept->take_over_kept(), std::nullopt);
        EXPECT_EQ(kept->earlier_count(), 0U);
    }
    EXPECT_EQ(reported,
              std::vector<std::string>(
                  2, "linesketch: no unsaved drawing of an earlier session is left to open"));
    // Each is still the session's own, and is kept again, once.
    EXPECT_EQ(read_file(first->journal_path()), two_segments);
    EXPECT_EQ(read_file(second->journal_path()), one_segment);
    ASSERT_TRUE(first->end_session());
    ASSERT_TRUE(second->end_session());
    first.reset();
    second.reset();
    EXPECT_EQ(directory_names(folder), (std::vector<std::string>{"unsaved-20260101-000000.BAS",
                                                                 "unsaved-20260307-123456.BAS"}));
}

// The table before a reopen is kept first, under a name of its own; one a
// save or the opened picture holds is not, and a second reopen puts the
// first drawing back under its name.
TEST_F(OsKeptReopenTest, TheTableBeforeAReopenIsKeptFirstAndNeverLost) {
    keep("unsaved-20260307-123456.BAS", two_segments);
    keep("unsaved-20260101-000000.BAS", one_segment);
    auto kept = open();
    ASSERT_TRUE(kept);
    kept->table_changed(three_segments, 3);
    kept->table_saved();
    ASSERT_EQ(kept->take_over_kept(), two_segments);
    EXPECT_TRUE(reported.empty()) << reported[0];
    ASSERT_EQ(kept->take_over_kept(), one_segment);
    EXPECT_EQ(reported, std::vector<std::string>{"linesketch: 2 segments were not saved; kept in " +
                                                 kept_in("unsaved-20260307-123456.BAS")});
    EXPECT_EQ(read_file(folder / "unsaved-20260307-123456.BAS"), two_segments);
    EXPECT_FALSE(fs::exists(folder / "unsaved-20260101-000000.BAS"));
}

// Only a regular file is a kept drawing: a link named like one is never
// followed, nor a FIFO opened (which would wait for a writer), by the list
// or by a reopen. As an ordinary user, whom links hold to their rules.
TEST_F(OsKeptReopenTest, ALinkOrAFifoNamedLikeAKeptDrawingIsNeitherListedNorTaken) {
    ASSERT_EQ(::chmod(directory.path().c_str(), 0755), 0);
    const fs::path outside = directory.path() / "PRECIOUS.BAS";
    write_file(outside, three_segments);
    keep("unsaved-20260101-000000.BAS", one_segment);
    fs::create_symlink(outside, folder / "unsaved-20300101-000000.BAS");
    ASSERT_EQ(::mkfifo((folder / "unsaved-20300101-000001.BAS").c_str(), 0600), 0);
    if (::geteuid() == 0) {
        for (const fs::path& path :
             {directory.path() / "state", folder, outside, folder / "unsaved-20260101-000000.BAS",
              folder / "unsaved-20300101-000000.BAS", folder / "unsaved-20300101-000001.BAS"}) {
            ASSERT_EQ(::lchown(path.c_str(), testing::ordinary_user, testing::ordinary_user), 0);
        }
        ASSERT_EQ(::chmod((directory.path() / "state").c_str(), 0700), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    }
    const std::string said = testing::answer_from_child(
        [&] {
            std::vector<std::string> lines;
            std::string error;
            auto kept = KeptDrawings::open(folder.string(), lines, error);
            if (!kept) {
                return "refused: " + error;
            }
            std::string result = std::to_string(kept->earlier_count()) + " listed:";
            for (const KeptDrawing& drawing : kept->earlier()) {
                result += " " + drawing.name;
            }
            const auto picture = kept->take_over_kept();
            result += picture == one_segment ? "; took the file" : "; took something else";
            result += kept->take_over_kept() ? "; took more" : "";
            return result;
        },
        testing::ordinary_user);
    EXPECT_EQ(said, "1 listed: unsaved-20260101-000000.BAS; took the file");
    EXPECT_EQ(read_file(outside), three_segments);
    EXPECT_TRUE(fs::is_symlink(folder / "unsaved-20300101-000000.BAS"));
    EXPECT_TRUE(fs::is_fifo(folder / "unsaved-20300101-000001.BAS"));
}

// The program itself, headless: Reopen in a key script opens the newest
// kept drawing just as naming its file opens it, the same screen and the
// same state after it, and the session takes it over.
class AppReopenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(folder);
        ASSERT_EQ(::chmod(state.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    }

    // Plays keys headless with the screen written to shot.png; the
    // arguments go before the program's own.
    testing::ProcessResult linesketch(std::vector<std::string> arguments, const std::string& keys) {
        write_file(directory.path() / "keys.txt", keys + "\n");
        arguments.insert(arguments.begin(), LINESKETCH_BINARY);
        arguments.insert(arguments.end(),
                         {"--headless", "--keys", "keys.txt", "--screenshot", "shot.png"});
        std::vector<std::string> environment = testing::no_display;
        environment.push_back("XDG_STATE_HOME=" + state.string());
        return testing::run_process(arguments, directory.path(), {}, environment);
    }

    std::vector<std::uint8_t> screen() const {
        const auto image = testing::read_indexed_png(directory.path() / "shot.png");
        return image ? image->indices : std::vector<std::uint8_t>{};
    }

    TemporaryDirectory directory;
    fs::path state = directory.path() / "state";
    fs::path folder = state / "linesketch";
};

TEST_F(AppReopenTest, ReopenOpensTheNewestKeptDrawingAsItsFileOpensFromTheCommandLine) {
    const std::string newest = "unsaved-20260307-123456.BAS";
    const std::string picture =
        "LINE ( 100 , 60 ) - ( 240 , 60 ), 13\r\n"
        "LINE ( 240 , 60 ) - ( 200 , 150 ), 13\r\n";
    struct Case {
        const char* name;
        std::string before;  // keys before Reopen
        std::string after;   // keys after it, and after opening the file
        bool saved;          // the keys after it save the drawing
        bool put_aside;      // the keys before it drew a segment, kept first
    };
    const std::vector<Case> cases = {
        {"at once", "", "", false, false},
        {"then steps and a start point", "", "Right*3 Up Space Left*2", false, false},
        {"then a segment and a save", "", "Space Down*4 Space S k Enter", true, false},
        {"after a start point and steps", "Space Right*5 Down", "Down*2", false, false},
        {"after a save and a clear", "Space Right Space S k Enter C", "Up*3", false, false},
        // The history starts with the drawing: nothing before it comes back.
        {"after a segment, then undo", "Space Right Space", "Undo Down", false, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove(directory.path() / "K.BAS");
        write_file(directory.path() / "PIC.BAS", picture);
        const auto opened = linesketch({"--keep-unsaved=no", "PIC.BAS"}, test.after);
        ASSERT_EQ(opened.status, 0) << opened.err;
        const auto expected = screen();
        ASSERT_FALSE(expected.empty());
        const std::string saved_after_opening =
            fs::exists(directory.path() / "K.BAS") ? read_file(directory.path() / "K.BAS") : "";
        fs::remove(directory.path() / "K.BAS");

        fs::remove_all(folder);
        fs::create_directories(folder);
        write_file(folder / newest, picture);
        write_file(folder / "unsaved-20260101-000000.BAS", one_segment);
        const auto reopened =
            linesketch({"--keep-unsaved=yes"}, test.before + " Reopen " + test.after);
        ASSERT_EQ(reopened.status, 0) << reopened.err;
        EXPECT_EQ(screen(), expected);
        if (!saved_after_opening.empty()) {
            EXPECT_EQ(read_file(directory.path() / "K.BAS"), saved_after_opening);
        }
        // What was drawn before is kept first, under a name of its own.
        std::string said = reopened.err;
        const std::string aside =
            "linesketch: 1 segment was not saved; kept in " + folder.string() + "/unsaved-";
        EXPECT_EQ(said.starts_with(aside), test.put_aside) << said;
        if (test.put_aside) {
            said.erase(0, said.find('\n') + 1);
        }
        // Saved, it is gone; otherwise it is kept again where it was. The
        // older one is never touched.
        EXPECT_EQ(said, test.saved ? ""
                                   : "linesketch: 2 segments were not saved; kept in " +
                                         (folder / newest).string() + "\n");
        EXPECT_EQ(fs::exists(folder / newest), !test.saved);
        EXPECT_EQ(read_file(folder / "unsaved-20260101-000000.BAS"), one_segment);
        EXPECT_EQ(directory_names(folder).size(),
                  1U + (test.saved ? 0 : 1) + (test.put_aside ? 1 : 0))
            << ::testing::PrintToString(directory_names(folder));
    }
}

// With nothing kept, Reopen says so and the session goes on as it was.
TEST_F(AppReopenTest, ReopenWithNothingKeptSaysSoAndChangesNothing) {
    const auto plain = linesketch({"--keep-unsaved=no"}, "Space Right*2 Space Down");
    ASSERT_EQ(plain.status, 0) << plain.err;
    const auto expected = screen();
    const auto reopened = linesketch({"--keep-unsaved=yes"}, "Space Right*2 Space Reopen Down");
    ASSERT_EQ(reopened.status, 0) << reopened.err;
    EXPECT_EQ(screen(), expected);
    const auto kept = testing::kept_drawings(state);
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_EQ(reopened.err,
              "linesketch: no unsaved drawing of an earlier session is left to open\n"
              "linesketch: 1 segment was not saved; kept in " +
                  kept[0].string() + "\n");
}

}  // namespace
}  // namespace linesketch
