// The Windows build's own system services, run under Wine: the safe save
// and the names Windows refuses, the kept drawings and their locks, the
// reading of a named file and the console's Ctrl+Break.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "os/kept_drawings.h"
#include "os/open_file.h"
#include "os/replace_file.h"
#include "os/signals.h"
#include "os/windows_text.h"
#include "support/named_case.h"
#include "support/working_directory.h"

namespace linesketch {
namespace {

namespace fs = std::filesystem;

// A new folder of the test's own, removed after it.
class Folder {
  public:
    // The random number keeps test runs that share the system's temporary folder apart, and
    // create_directories makes parents that are missing as well.
    Folder() {
        std::mt19937 noise{std::random_device{}()};
        path_ = fs::temp_directory_path() / ("linesketch-test-" + std::to_string(noise()));
        fs::create_directories(path_);
    }
    // The destructor removes the folder on disk, so a copy would take it away while the other
    // object still used it.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() {
        std::error_code ignored;
        // Windows does not delete a file marked read-only, and one test leaves such a file, so the
        // attributes are reset before remove_all. The error codes keep the destructor from
        // throwing while a failed test unwinds.
        for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
            ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        fs::remove_all(path_, ignored);
    }
    // A name in the folder, in UTF-8 as the program has it.
    std::string name(const std::string& own) const {
        // An empty own gives the folder with a separator at its end, such as "C:\Temp\x\"; the
        // tests that cut a drive off it or add a wide name to it count on that.
        return utf8_text(path_.wstring()) + "\\" + own;
    }
    fs::path path(const std::string& own) const { return fs::path(wide_text(name(own))); }
    // The order is whatever the directory gives, so a test that expects more than one name must
    // sort first. Every entry is listed, dot files and folders too, so a temporary file left
    // behind makes a comparison fail.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(path_)) {
            found.push_back(utf8_text(entry.path().filename().wstring()));
        }
        return found;
    }

  private:
    fs::path path_;
};

std::string read_bytes(const fs::path& path) {
    // Binary mode keeps each CR LF as two bytes. A file that cannot be opened reads as an empty
    // string, not as an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    // An existing file is cut to nothing first. The stream closes on return, so the bytes are in
    // the file and no handle is held when the next call looks at it.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

const std::string picture = "10 LINE (10,10)-(20,20),15\r\n20 LINE (20,20)-(30,10),15\r\n";

// Whether line tells that segments ("2 segments were") were kept in a new
// unsaved drawing in place, shown as Windows writes it, to be copied as it
// is.
::testing::AssertionResult tells_kept(const std::string& line, const std::string& segments,
                                      const std::string& place) {
    const std::string start =
        "linesketch: " + segments + " not saved; kept in " + place + "\\unsaved-";
    if (line.starts_with(start) && line.ends_with(".BAS")) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << line << " is not " << start << "….BAS";
}

TEST(OsWindowsReplaceFile, WritesTheBytesAsTheyAreWithNothingLeftBeside) {
    Folder folder;
    // This first save makes the file, so that the second one has an old file to replace.
    ASSERT_TRUE(replace_file(folder.name("HOUSE.BAS"), "old\r\n").ok);
    const FileResult result = replace_file(folder.name("HOUSE.BAS"), picture);
    EXPECT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(read_bytes(folder.path("HOUSE.BAS")), picture);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"HOUSE.BAS"});
}

TEST(OsWindowsReplaceFile, TakesUtf8NamesAsWindowsSpellsThem) {
    Folder folder;
    // A hex escape runs on as long as hex digits follow. Here U, the hyphen and the dot end them;
    // a letter from A to F straight after an escape would be read into it, and the literal would
    // have to be split.
    const std::string name = "H\xC3\x84USCHEN-\xE5\xAE\xB6.BAS";  // HÄUSCHEN-家
    ASSERT_TRUE(replace_file(folder.name(name), picture).ok);
    // The file is looked up by a UTF-16 literal, not through wide_text, so the same mistake in
    // both directions of the conversion could not hide itself.
    EXPECT_TRUE(fs::exists(folder.path("") / L"H\u00C4USCHEN-\u5BB6.BAS"));
    EXPECT_EQ(folder.names(), std::vector<std::string>{name});
}

// One name to refuse. The file is put inside the test's folder, and reason is only the tail of the
// message, without the path and "cannot create: ".
struct RefusedName {
    const char* name;  // the case's, for GoogleTest
    const char* file;
    const char* reason;
};
using testing::PrintTo;

class OsWindowsRefusedNames : public ::testing::TestWithParam<RefusedName> {};

TEST_P(OsWindowsRefusedNames, AreNotSavedWithTheReasonAndNothingIsMade) {
    Folder folder;
    // The name is tried with a whole path before it: "CON" becomes "<folder>\CON", which must be
    // refused just as the bare name would be.
    const std::string path = folder.name(GetParam().file);
    const FileResult result = replace_file(path, picture);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, path + ": cannot create: " + GetParam().reason);
    EXPECT_TRUE(folder.names().empty());
    // replace_problem gives the bare reason without trying a save, and it must agree with what
    // replace_file tells.
    EXPECT_EQ(replace_problem(path), std::optional<std::string>(GetParam().reason));
}

// The reason repeats the name as it was typed, less extension and trailing spaces: "nul.bas" gives
// nul and "con  " gives con. A colon before a separator is told as a folder's, one in the last
// part as a file's. The first field becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Devices, OsWindowsRefusedNames,
    ::testing::Values(
        RefusedName{"con", "CON", "Windows keeps the name CON for a device"},
        RefusedName{"con_bas", "CON.BAS", "Windows keeps the name CON for a device"},
        // Windows reads the spaces before the extension away.
        RefusedName{"con_space_bas", "CON .BAS", "Windows keeps the name CON for a device"},
        RefusedName{"con_spaces", "con  ", "Windows keeps the name con for a device"},
        RefusedName{"com1_space_bas", "COM1 .BAS", "Windows keeps the name COM1 for a device"},
        RefusedName{"nul_bas", "nul.bas", "Windows keeps the name nul for a device"},
        RefusedName{"aux_bas", "AUX.BAS", "Windows keeps the name AUX for a device"},
        RefusedName{"prn", "PRN", "Windows keeps the name PRN for a device"},
        RefusedName{"com1_bas", "COM1.BAS", "Windows keeps the name COM1 for a device"},
        RefusedName{"lpt1_bas", "LPT1.BAS", "Windows keeps the name LPT1 for a device"},
        RefusedName{"star", "A*B.BAS", "Windows allows no * in a file name"},
        RefusedName{"question_mark", "A?B.BAS", "Windows allows no ? in a file name"},
        RefusedName{"quote", "A\"B.BAS", "Windows allows no \" in a file name"},
        RefusedName{"less_than", "A<B.BAS", "Windows allows no < in a file name"},
        RefusedName{"greater_than", "A>B.BAS", "Windows allows no > in a file name"},
        RefusedName{"bar", "A|B.BAS", "Windows allows no | in a file name"},
        RefusedName{"colon", "A:B.BAS", "Windows allows no : in a file name"},
        RefusedName{"stream", "PIC:STREAM", "Windows allows no : in a file name"},
        RefusedName{"stream_of_a_folder", "SUB:S\\PIC.BAS",
                    "Windows allows no : in a folder's name"}),
    testing::case_name);

// A drive with no separator after it names the folder that drive was last
// in ("C:PIC.BAS" is PIC.BAS there), and "X:Y" is drive X's: neither is
// what a name with a colon seems to say. Here the drive's current folder is
// the test's own, so that a save there would show.
TEST(OsWindowsReplaceFile, RefusesADriveWithNoSeparatorAfterItWithTheReason) {
    Folder folder;
    // Declared after folder so that it is destroyed before it: Windows does not remove a folder
    // that is a process's current one.
    const testing::WorkingDirectory inside(folder.path(""));
    const std::string drive = folder.name("").substr(0, 2);
    // The cuts below take a drive letter and a colon for granted; a temporary folder on a network
    // share would begin with two backslashes and have neither.
    ASSERT_EQ(drive[1], ':') << folder.name("");
    // A drive that Wine and most machines do not have.
    const std::string other = drive[0] == 'Q' ? "R:" : "Q:";
    // The last path is the test folder's own with only the separator after the drive taken out:
    // "C:\Temp\x\" less three characters is "Temp\x\", which gives "C:Temp\x\PIC.BAS". The one
    // before it is the bare drive.
    for (const std::string& path : {drive + "PIC.BAS", drive + "pic:stream", other + "PIC.BAS",
                                    drive, drive + folder.name("").substr(3) + "PIC.BAS"}) {
        SCOPED_TRACE(path);
        // The advice in brackets names the drive of the path itself, so "Q:PIC.BAS" ends in
        // "(Q:\)".
        const std::string reason =
            "Windows allows no : in a file name, and a drive needs \\ after it (" +
            path.substr(0, 2) + "\\)";
        const FileResult result = replace_file(path, picture);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.reason, path + ": cannot create: " + reason);
        EXPECT_EQ(replace_problem(path), std::optional<std::string>(reason));
        EXPECT_TRUE(folder.names().empty());
    }
}

// A drive with its separator, either of Windows's, is a whole path.
TEST(OsWindowsReplaceFile, SavesUnderAWholePathWithEitherSeparator) {
    Folder folder;
    std::string forward = folder.name("FORWARD.BAS");
    // Every separator is turned, the one after the drive too: "C:\Temp\x" becomes "C:/Temp/x".
    std::replace(forward.begin(), forward.end(), '\\', '/');
    for (const std::string& path : {folder.name("BACK.BAS"), forward}) {
        EXPECT_EQ(replace_problem(path), std::nullopt) << path;
        const FileResult result = replace_file(path, picture);
        EXPECT_TRUE(result.ok) << path << ": " << result.reason;
    }
    EXPECT_EQ(read_bytes(folder.path("BACK.BAS")), picture);
    EXPECT_EQ(read_bytes(folder.path("FORWARD.BAS")), picture);
}

TEST(OsWindowsReplaceFile, NamesThatOnlyBeginLikeADeviceAreSaved) {
    Folder folder;
    // A device name counts only as the whole name before the extension: CONSOLE merely begins with
    // CON, NULL with NUL, and COM and LPT are devices only with a number after them.
    for (const char* name : {"CONSOLE.BAS", "COM.BAS", "NULL.BAS", "LPT.BAS"}) {
        const FileResult result = replace_file(folder.name(name), picture);
        EXPECT_TRUE(result.ok) << name << ": " << result.reason;
    }
    EXPECT_EQ(folder.names().size(), 4U);
}

TEST(OsWindowsReplaceFile, LeavesAReadOnlyFileAsItWas) {
    Folder folder;
    write_bytes(folder.path("KEEP.BAS"), "old\r\n");
    // The attribute is set after the writing, since a read-only file cannot be opened for writing.
    // It must still be there afterwards, and no temporary file beside it.
    ASSERT_TRUE(::SetFileAttributesW(folder.path("KEEP.BAS").c_str(), FILE_ATTRIBUTE_READONLY));
    const FileResult result = replace_file(folder.name("KEEP.BAS"), picture);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, folder.name("KEEP.BAS") + ": cannot replace: Permission denied");
    EXPECT_EQ(read_bytes(folder.path("KEEP.BAS")), "old\r\n");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"KEEP.BAS"});
}

TEST(OsWindowsReplaceFile, RefusesAFolderAndAMissingFolder) {
    Folder folder;
    // The folder has an ordinary drawing's name, so it can be refused only for being a folder, not
    // for its spelling.
    fs::create_directory(folder.path("SUB.BAS"));
    const FileResult onto_folder = replace_file(folder.name("SUB.BAS"), picture);
    EXPECT_FALSE(onto_folder.ok);
    EXPECT_EQ(onto_folder.reason,
              folder.name("SUB.BAS") + ": cannot replace: " + std::strerror(EISDIR));
    const FileResult missing = replace_file(folder.name("NONE\\HOUSE.BAS"), picture);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.reason,
              folder.name("NONE\\HOUSE.BAS") + ": cannot create: " + std::strerror(ENOENT));
    // replace_problem looks at the disk as well as at the spelling: a missing folder is a problem,
    // while a file that does not exist yet is none.
    EXPECT_TRUE(replace_problem(folder.name("NONE\\HOUSE.BAS")).has_value());
    EXPECT_FALSE(replace_problem(folder.name("HOUSE.BAS")).has_value());
    // NONE is not listed, so a save makes no folders on its way.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"SUB.BAS"});
}

TEST(OsWindowsReplaceFile, AFailedWriteLeavesTheOldFileAndNoTemporaryOne) {
    Folder folder;
    write_bytes(folder.path("HOUSE.BAS"), "old\r\n");
    // Only write is swapped in this copy of the real calls. The temporary file is therefore really
    // made on disk, and its removal is really put to the test.
    FileCalls full_disk = system_file_calls();
    // It fails as the real call does, with -1 and the cause in errno, which is where the reason in
    // the message comes from.
    full_disk.write = [](int, const void*, std::size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    const FileResult result = replace_file(folder.name("HOUSE.BAS"), picture, full_disk);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, folder.name("HOUSE.BAS") + ": cannot write: " + std::strerror(ENOSPC));
    EXPECT_EQ(read_bytes(folder.path("HOUSE.BAS")), "old\r\n");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"HOUSE.BAS"});
}

TEST(OsWindowsReplaceFile, RemovesAKilledSavesTemporaryFileButNotALiveOnes) {
    Folder folder;
    // Both leftovers have the form of a save's temporary name: a dot, the target's name, a dot and
    // six characters. They differ only in that no handle is open on this one.
    write_bytes(folder.path(".HOUSE.BAS.abcDEF"), "half");
    write_bytes(folder.path(".HOUSE.BAS.live01"), "being written");
    // A save that is still writing holds its file open, sharing no write.
    HANDLE live = ::CreateFileW(folder.path(".HOUSE.BAS.live01").c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(live, INVALID_HANDLE_VALUE);
    // The handle must stay open across this save. It shares deletion, so a plain delete would
    // succeed; the file survives only if the save finds out that it is in use.
    ASSERT_TRUE(replace_file(folder.name("HOUSE.BAS"), picture).ok);
    ::CloseHandle(live);
    auto names = folder.names();
    // The dot sorts before H, so the temporary file comes first in the expected list.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".HOUSE.BAS.live01", "HOUSE.BAS"}));
}

TEST(OsWindowsOpenFile, ReadsLineEndsAsTheyAre) {
    Folder folder;
    write_bytes(folder.path("HOUSE.BAS"), picture);
    const int fd = open_for_reading(folder.name("HOUSE.BAS"));
    ASSERT_GE(fd, 0);
    // The picture is 56 bytes. Ten more leave room for added bytes to show, while a descriptor in
    // text mode would turn each CR LF into LF and give 54.
    std::string bytes(picture.size() + 10, '\0');
    const int got = ::_read(fd, bytes.data(), static_cast<unsigned>(bytes.size()));
    ::_close(fd);
    ASSERT_GE(got, 0);
    bytes.resize(static_cast<std::size_t>(got));
    EXPECT_EQ(bytes, picture);
    // A file that is not there is told by a negative descriptor.
    EXPECT_LT(open_for_reading(folder.name("NONE.BAS")), 0);
}

// A picture as the program writes it: only such a file is kept.
const std::string drawing =
    "LINE ( 160 , 100 ) - ( 170 , 100 ), 13\r\nLINE ( 170 , 105 ) - ( 175 , 105 ), 13\r\n";

// A test folder for the kept drawings, and the sessions opened in it.
class OsWindowsKeptDrawings : public ::testing::Test {
  protected:
    // A new session's kept drawings in place; what it found left by sessions
    // that ended goes to found. Null, the reason told, where it cannot open.
    std::unique_ptr<KeptDrawings> open_session() {
        // place is read at the call, so a test may point it elsewhere first. The check is an
        // EXPECT because ASSERT cannot be used in a function that returns a value; callers must
        // therefore assert the pointer themselves.
        std::string error;
        auto kept = KeptDrawings::open(place, found, error);
        EXPECT_TRUE(kept) << error;
        return kept;
    }

    // It comes before place, which is built from it. The sessions are locals of the test bodies,
    // so they let go of their files before the fixture removes this folder.
    Folder folder;
    std::string place = folder.name("linesketch");
    std::vector<std::string> found;
};

TEST_F(OsWindowsKeptDrawings, LiveUnderLocalAppData) {
    const wchar_t* before = ::_wgetenv(L"LOCALAPPDATA");
    // The text is copied because the pointer from _wgetenv may not outlive the changes below.
    // Unset is kept as an empty string, and putting an empty value back removes the variable
    // again.
    const std::wstring saved = before != nullptr ? before : L"";
    ASSERT_EQ(::_putenv_s("LOCALAPPDATA", "C:\\Users\\someone\\AppData\\Local"), 0);
    EXPECT_EQ(kept_drawings_folder(), "C:\\Users\\someone\\AppData\\Local\\linesketch");
    // A name the ANSI code page would spell otherwise, or not at all.
    ASSERT_EQ(::_wputenv_s(L"LOCALAPPDATA", L"C:\\Users\\Jos\u00e9-\u5bb6\\AppData\\Local"), 0);
    EXPECT_EQ(kept_drawings_folder(),
              "C:\\Users\\Jos\xC3\xA9-\xE5\xAE\xB6\\AppData\\Local\\linesketch");
    ASSERT_EQ(::_putenv_s("LOCALAPPDATA", "relative"), 0);
    // An empty string means that there is no folder to use; the reason is asked for separately.
    EXPECT_EQ(kept_drawings_folder(), "");
    EXPECT_EQ(no_kept_drawings_folder(), "LOCALAPPDATA is not an absolute path (relative)");
    // For the C runtime, setting an empty value removes the variable, so this is the unset case.
    ASSERT_EQ(::_putenv_s("LOCALAPPDATA", ""), 0);
    EXPECT_EQ(no_kept_drawings_folder(), "LOCALAPPDATA is not set");
    ::_wputenv_s(L"LOCALAPPDATA", saved.c_str());
}

TEST_F(OsWindowsKeptDrawings, AreKeptInAFolderWhoseNameIsNotAscii) {
    const wchar_t* before = ::_wgetenv(L"LOCALAPPDATA");
    const std::wstring saved = before != nullptr ? before : L"";
    // This folder is not made here: opening the session has to make both it and the one below it.
    const fs::path local = folder.path("") / L"Jos\u00e9";
    ASSERT_EQ(::_wputenv_s(L"LOCALAPPDATA", local.wstring().c_str()), 0);
    std::string error;
    // The variable is needed only while the folder's name is worked out. It is put back before the
    // first ASSERT, which could leave the test early.
    auto kept = KeptDrawings::open(kept_drawings_folder(), found, error);
    ::_wputenv_s(L"LOCALAPPDATA", saved.c_str());
    ASSERT_TRUE(kept) << error;
    kept->table_changed(drawing, 2);
    const auto line = kept->end_session();
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(tells_kept(*line, "2 segments were", utf8_text((local / L"linesketch").wstring())));
    // The session object is still alive and may have files of its own here, so only names that
    // begin with unsaved- are gathered.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(local / L"linesketch")) {
        if (entry.path().filename().wstring().starts_with(L"unsaved-")) {
            left.push_back(read_bytes(entry.path()));
        }
    }
    EXPECT_EQ(left, std::vector<std::string>{drawing});
}

TEST_F(OsWindowsKeptDrawings, AFileThatIsNoDrawingOfOursIsLeftAsItIsAndNamedOnce) {
    fs::create_directories(fs::path(wide_text(place)));
    // The name has the form of an ended session's journal, but the bytes have a line number and
    // none of the spaces the program writes, so the contents alone must decide.
    const fs::path odd = folder.path("linesketch\\session-deadbeef.BAS");
    const std::string bytes = "10 LINE (1,1)-(2,2),15\r\n";
    write_bytes(odd, bytes);
    auto first = open_session();
    ASSERT_TRUE(first);
    EXPECT_EQ(found, std::vector<std::string>{"linesketch: " + place +
                                              "\\session-deadbeef.BAS is not a drawing of "
                                              "linesketch's; left as it is"});
    // Emptied so that whatever the second session reports stands alone. The first is still open
    // meanwhile.
    found.clear();
    auto second = open_session();
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(read_bytes(odd), bytes);
}

// The folder is held while a session runs: it cannot be moved away and
// another put in its place.
TEST_F(OsWindowsKeptDrawings, TheFolderStaysWhereItIsWhileASessionRuns) {
    auto kept = open_session();
    ASSERT_TRUE(kept);
    // The new name is beside the old one, so this is a plain rename, and it must fail for as long
    // as kept is alive.
    EXPECT_FALSE(::MoveFileW(wide_text(place).c_str(), wide_text(place + "-moved").c_str()));
    kept->table_changed(drawing, 2);
    // The journal is read while the session is still open: the change must have reached the file
    // by the time table_changed returns, and the session must let others read it.
    EXPECT_EQ(read_bytes(fs::path(wide_text(kept->journal_path()))), drawing);
}

TEST_F(OsWindowsKeptDrawings, AnUnsavedDrawingIsKeptWhenTheSessionEnds) {
    // The folder is made, with the one above it.
    place = folder.name("state\\linesketch");
    auto kept = open_session();
    ASSERT_TRUE(kept);
    EXPECT_TRUE(found.empty());
    // The second argument is the number of segments, which the closing line repeats; drawing has
    // two LINE statements.
    kept->table_changed(drawing, 2);
    EXPECT_EQ(read_bytes(fs::path(wide_text(kept->journal_path()))), drawing);
    const auto line = kept->end_session();
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(tells_kept(*line, "2 segments were", place));
    // Destroying the session lets go of its files, so that the folder can then be required to hold
    // the kept drawing and nothing else.
    kept.reset();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(fs::path(wide_text(place)))) {
        left.push_back(utf8_text(entry.path().filename().wstring()));
        EXPECT_EQ(read_bytes(entry.path()), drawing);
    }
    ASSERT_EQ(left.size(), 1U);
    EXPECT_TRUE(left[0].starts_with("unsaved-") && left[0].ends_with(".BAS")) << left[0];
}

TEST_F(OsWindowsKeptDrawings, AKilledSessionsJournalIsKeptAndALiveOnesIsNot) {
    // This session comes first because opening it makes the folder that write_bytes needs, and
    // because it would otherwise take up the dead journal itself.
    auto live = open_session();
    ASSERT_TRUE(live);
    live->table_changed(drawing, 2);
    // A session killed with one segment drawn left its journal, and its lock
    // went with its handle.
    write_bytes(folder.path("linesketch\\session-0badf00d.BAS"),
                "LINE ( 5 , 5 ) - ( 10 , 10 ), 13\r\n");
    auto next = open_session();
    ASSERT_TRUE(next);
    ASSERT_EQ(found.size(), 1U);
    // No session here gave a count for this journal, so the one segment has to be counted from the
    // file's single line.
    EXPECT_TRUE(tells_kept(found[0], "1 segment was", place));
    EXPECT_EQ(read_bytes(fs::path(wide_text(live->journal_path()))), drawing);
    // The journal's old name is gone, so a later session does not report the same drawing again.
    EXPECT_FALSE(fs::exists(folder.path("linesketch\\session-0badf00d.BAS")));
}

TEST_F(OsWindowsKeptDrawings, ASavedTableLeavesNothing) {
    {
        // The inner block ends the session before the folder is looked at; it must then be quite
        // empty, with no journal or lock left.
        auto kept = open_session();
        ASSERT_TRUE(kept);
        kept->table_changed(drawing, 2);
        kept->table_saved();
        EXPECT_FALSE(kept->end_session().has_value());
    }
    EXPECT_TRUE(fs::is_empty(fs::path(wide_text(place))));
}

TEST(OsWindowsSignals, CtrlBreakAtTheConsoleIsTheEditorsBreak) {
    catch_signals();
    // Signals are taken one at a time until none is left, so that one from earlier cannot pass for
    // the break sent below.
    while (take_signal() != HostSignal::none) {
    }
    // Run without a console (as CTest runs it), the test makes one.
    if (::GetConsoleWindow() == nullptr && !::AllocConsole()) {
        GTEST_SKIP() << "no console to send Ctrl+Break to";
    }
    // Group 0 sends the event to all processes on this console, this one included. The handler
    // must already be in place, since by default Ctrl+Break ends a process.
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) << ::GetLastError();
    // The console's handler runs on a thread of its own.
    HostSignal seen = HostSignal::none;
    // The wait ends at the first signal and lasts at most 20 seconds; after that seen is still
    // none and the check below fails instead of hanging. The steady clock is not moved by changes
    // to the system time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen == HostSignal::none && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
        seen = take_signal();
    }
    EXPECT_EQ(seen, HostSignal::interrupt);
}

}  // namespace
}  // namespace linesketch
