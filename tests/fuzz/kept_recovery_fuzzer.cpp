// Starts the kept drawings' recovery (KeptDrawings::open) on a folder of
// random files, links, FIFOs, folders and journals, some of them held by a
// running session's lock, in a fresh folder under the build tree for each
// input; then plays a session that is told of tables and saves, ends it or
// lets it die, and starts again. The start must never crash, never block,
// never leave a descriptor open, never remove or change a file that it did
// not write (nor any outside the folder), and must keep every journal a
// killed session left: a journal in the program's exact form whose session
// holds no lock, under a kept name of its own, its content whole and its
// line counting what its saved picture does not hold. A journal that is
// none of its own is named once and left; a second start says nothing.
//
// Nothing here depends on being root: no file's mode bars anyone, and links
// inside the folder are never followed for anyone.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fuzz_input.h"
#include "os/kept_drawings.h"

namespace {

using linesketch::KeptDrawings;
using linesketch::fuzzing::Choices;
using linesketch::fuzzing::fail;

// ---------------------------------------------------------------- waiting

// Each call into the keeper must come back within this; a watchman thread
// ends the run when one does not (libFuzzer's own timeout is far longer).
constexpr std::chrono::seconds longest_call{10};
// The watchman thread loads this while the fuzzing thread sets and clears it in within_time, so it
// has to be atomic. One deadline is enough because calls into the keeper run one at a time.
std::atomic<std::int64_t> deadline{0};  // steady-clock milliseconds, 0 when none
// Set before deadline is stored, so a watchman that loads the new deadline also sees the name that
// belongs to it. It points at the caller's string literal, which outlives the call.
const char* waiting_in = "";

// The steady clock does not jump when the system's time is set, so a deadline is measured in time
// that really went by.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A blocked call cannot report itself, so another thread looks at the deadline every 50 ms and
// aborts the whole process. An overrun is therefore noticed a little after the ten seconds, not at
// once.
void watch() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Loaded once into a local: the fuzzing thread may clear the deadline between the two
        // tests, and comparing the clock with that 0 would look like an overrun.
        const std::int64_t until = deadline.load();
        if (until != 0 && now_ms() > until) {
            std::fprintf(stderr, "broken rule: %s blocked for %lld s\n", waiting_in,
                         static_cast<long long>(longest_call.count()));
            std::abort();
        }
    }
}

// Runs a call into the keeper under the watchman's eye.
template <typename Call>
auto within_time(const char* what, Call call) {
    // A static in a template exists once for each type of Call, and each lambda has a type of its
    // own. Each call site that is reached therefore starts one watchman on its first call, and all
    // of them read the same deadline.
    static const bool watching = [] {
        std::thread(watch).detach();
        return true;
    }();
    static_cast<void>(watching);
    waiting_in = what;
    deadline = now_ms() + std::chrono::milliseconds(longest_call).count();
    // The result is stored so that the deadline can be cleared before returning. A Call must
    // therefore return a value, which is why callers wrap void functions in lambdas that return
    // true.
    auto result = call();
    deadline = 0;
    return result;
}

// ------------------------------------------------------------ the pictures

constexpr std::size_t journal_limit = 4096;

// The fixed text is 26 characters, so a line with three digits in each number is 38 long and fits
// the buffer. Larger numbers that ours() has scanned may be cut short by snprintf, but its range
// check refuses those in any case.
std::string picture_line(int x1, int y1, int x2, int y2) {
    std::array<char, 64> line{};
    std::snprintf(line.data(), line.size(), "LINE ( %d , %d ) - ( %d , %d ), 13", x1, y1, x2, y2);
    return line.data();
}

// Whether bytes are a picture in the program's own form: every line a
// LINE statement as a save writes it, each point on the grid within the
// cursor's range, CR LF after each line, at most a hundred, and no larger
// than a journal may be.
bool ours(std::string_view bytes) {
    // A hundred lines of the longest kind, 38 characters and CR LF each, come to 4000 bytes, so a
    // picture on the grid reaches the limit on lines before this one.
    if (bytes.size() > journal_limit) {
        return false;
    }
    int lines = 0;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find("\r\n");
        // Bytes left over without a CR LF make the whole picture foreign, even if they are a good
        // line. The count rises only when an end was found, and the 101st line is refused. Empty
        // bytes never enter the loop and count as a picture of no lines.
        if (end == std::string_view::npos || ++lines > 100) {
            return false;
        }
        const std::string line(bytes.substr(0, end));
        bytes.remove_prefix(end + 2);
        int x1 = 0;
        int y1 = 0;
        int x2 = 0;
        int y2 = 0;
        // sscanf alone is too lenient: it skips differing white space, accepts leading zeros and
        // does not tell whether the text after the fourth number matched. Printing the numbers
        // again and comparing demands the exact bytes. "LINE ( 05 , 5 ) - ( 10 , 10 ), 13" scans
        // as four numbers but prints with "5", so it is refused.
        if (std::sscanf(line.c_str(), "LINE ( %d , %d ) - ( %d , %d ), 13", &x1, &y1, &x2, &y2) !=
                4 ||
            picture_line(x1, y1, x2, y2) != line) {
            return false;
        }
        // Coordinates are multiples of 5, from 5 to 315 across and from 5 to 195 down. So 0 and
        // 320 are out of range, 7 is off the grid, and 200 is good as an x but not as a y.
        for (const auto& [value, largest] : {std::pair{x1, 315}, {y1, 195}, {x2, 315}, {y2, 195}}) {
            if (value < 5 || value > largest || value % 5 != 0) {
                return false;
            }
        }
    }
    return true;
}

// The lines are views into the caller's bytes, so those must outlive the result. Text after the
// last CR LF is dropped: "a\r\nb" gives the one line "a".
std::vector<std::string_view> lines_of(std::string_view picture) {
    std::vector<std::string_view> lines;
    for (std::size_t end = picture.find("\r\n"); end != std::string_view::npos;
         end = picture.find("\r\n")) {
        lines.push_back(picture.substr(0, end));
        picture.remove_prefix(end + 2);
    }
    return lines;
}

// The words that start the line of a kept drawing: the segments of table
// that saved does not hold, a line each.
std::string kept_words(std::string_view table, std::string_view saved) {
    // A multiset, because the same segment can be drawn more than once and each copy in the save
    // answers for only one in the table. With A, A, B on the table and A saved, the first A is
    // matched, and the second A and B count as 2 unsaved segments.
    std::multiset<std::string_view> held;
    for (const std::string_view line : lines_of(saved)) {
        held.insert(line);
    }
    int unsaved = 0;
    for (const std::string_view line : lines_of(table)) {
        if (const auto found = held.find(line); found != held.end()) {
            // Erasing by iterator takes out one copy; erasing by value would take all equal lines
            // and count too many segments as unsaved.
            held.erase(found);
        } else {
            ++unsaved;
        }
    }
    // A table can differ from its save with no segment missing from it: the save holds A, B and
    // the table only A, or the same lines in another order.
    if (unsaved == 0) {
        return "linesketch: every segment is in a save, but not the drawing as it stands";
    }
    return "linesketch: " +
           (unsaved == 1 ? std::string("1 segment was")
                         : std::to_string(unsaved) + " segments were") +
           " not saved";
}

// Draws from 0 to most lines, and most must stay below 256 because Choices::below reads one byte.
// The factors 1 to 63 and 1 to 39 give exactly the range that ours() accepts, so the result is a
// picture in the program's form as long as most is at most 100. Once the input is used up, no
// further lines are made.
std::string random_picture(Choices& choices, unsigned most) {
    std::string text;
    for (unsigned count = choices.below(most + 1); count > 0; --count) {
        const int x1 = 5 * static_cast<int>(1 + choices.below(63));
        const int y1 = 5 * static_cast<int>(1 + choices.below(39));
        const int x2 = 5 * static_cast<int>(1 + choices.below(63));
        const int y2 = 5 * static_cast<int>(1 + choices.below(39));
        text += picture_line(x1, y1, x2, y2) + "\r\n";
    }
    return text;
}

// ------------------------------------------------------------- the folder

void must(bool done, const std::string& what) {
    // For the harness's own work on the file system. It aborts as fail() does, but words it
    // differently and adds errno, so that a full disk or a missing folder is not mistaken for a
    // broken rule of the keeper.
    if (!done) {
        std::fprintf(stderr, "kept_recovery_fuzzer: cannot %s: %s\n", what.c_str(),
                     std::strerror(errno));
        std::abort();
    }
}

void write_new_file(const std::string& path, std::string_view bytes) {
    // O_EXCL makes the call fail if the name exists, even as a dangling link, so the harness
    // cannot write through a link it planted earlier. Callers must pick a name that is free.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    must(fd >= 0, "make " + path);
    must(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
         "write " + path);
    ::close(fd);
}

std::string read_file(int dir, const std::string& name) {
    // O_NOFOLLOW refuses a link in the last place of the path, and O_NONBLOCK keeps the open from
    // waiting for a writer should the name be a FIFO. A file that cannot be opened reads as empty.
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    std::string bytes;
    if (fd < 0) {
        return bytes;
    }
    std::array<char, 4096> buffer{};
    for (ssize_t got = 0; (got = ::read(fd, buffer.data(), buffer.size())) > 0;) {
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

// What a name in a folder is, as far as a change to it would show.
struct Entry {
    char type = '?';  // f file, d folder, l link, p FIFO
    // Shows a file that was replaced by another with the same bytes, which content alone would
    // hide.
    ino_t inode = 0;
    mode_t mode = 0;
    std::int64_t written = 0;  // nanoseconds
    // Left out of the comparison because written already holds it; it is kept for time_stamp,
    // which needs whole seconds.
    std::time_t written_second = 0;
    std::string content;  // a file's bytes, a link's target
    // The link count is not compared, so removing one hard link does not show as a change to the
    // file's other names.
    bool operator==(const Entry& other) const {
        return type == other.type && inode == other.inode && mode == other.mode &&
               written == other.written && content == other.content;
    }
};
using Snapshot = std::map<std::string, Entry>;

// Everything under dir, by the path below it; folders are looked into,
// links never followed, FIFOs never opened.
void take_snapshot(int dir, const std::string& below, Snapshot& snapshot) {
    // Opening "." gives a new descriptor with a reading position of its own. fdopendir takes that
    // one over and closedir closes it, while the caller's dir stays open for the fstatat and
    // openat calls below.
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = fd >= 0 ? ::fdopendir(fd) : nullptr;
    must(folder != nullptr, "read a folder");
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    for (const std::string& name : names) {
        struct stat status {};
        must(::fstatat(dir, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0, "look at " + name);
        Entry entry;
        entry.inode = status.st_ino;
        // Keeps the permission, set-ID and sticky bits and drops the file type, which is recorded
        // separately. check_start thereby notices a changed mode as well as changed bytes.
        entry.mode = status.st_mode & 07777;
        // For a folder this is the time its list of names last changed, so making or removing
        // something inside shows on the folder's own entry too.
        entry.written =
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
        entry.written_second = status.st_mtim.tv_sec;
        if (S_ISREG(status.st_mode)) {
            entry.type = 'f';
            entry.content = read_file(dir, name);
        } else if (S_ISDIR(status.st_mode)) {
            entry.type = 'd';
            const int inner = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            must(inner >= 0, "open " + name);
            // Names inside a folder are stored with their path, such as
            // "session-a.BAS/inside.BAS". check_start cuts at the first slash to find the entry of
            // the kept folder that they belong to.
            take_snapshot(inner, below + name + "/", snapshot);
            ::close(inner);
        } else if (S_ISLNK(status.st_mode)) {
            entry.type = 'l';
            std::array<char, 4096> target{};
            // readlinkat adds no terminating null, so the returned size alone tells where the
            // target ends.
            const ssize_t size = ::readlinkat(dir, name.c_str(), target.data(), target.size());
            entry.content.assign(target.data(), size > 0 ? static_cast<std::size_t>(size) : 0);
        } else if (S_ISFIFO(status.st_mode)) {
            entry.type = 'p';
        }
        snapshot[below + name] = entry;
    }
    ::closedir(folder);
}

Snapshot snapshot_of(const std::string& path) {
    Snapshot snapshot;
    const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A path that does not exist or is not a folder gives an empty snapshot. play relies on this
    // for the kinds of folder that the keeper has yet to make.
    if (dir >= 0) {
        take_snapshot(dir, "", snapshot);
        ::close(dir);
    }
    return snapshot;
}

// The iterator's own descriptor is counted as well, but equally in each call, so it cancels out
// when two counts are compared.
std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// A folder of its own for this process under the build tree, removed when
// it ends; each input works in a fresh "run" inside it.
const std::string& scratch() {
    // Never destroyed: the handler that removes it runs after the statics go.
    static const std::string& folder = *[] {
        // mkdtemp writes the chosen name over the XXXXXX, so it needs a writable string that
        // lasts. LINESKETCH_SCRATCH must be a string literal, as the message below joins it to
        // another literal.
        auto* pattern = new std::string(std::string(LINESKETCH_SCRATCH) + "/kept-recovery.XXXXXX");
        must(::mkdtemp(pattern->data()) != nullptr, "make a folder under " LINESKETCH_SCRATCH);
        // abort runs no exit handlers, so after a broken rule this folder stays, with the files of
        // the input that broke it.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch(), ignored);
        });
        return pattern;
    }();
    return folder;
}

// ------------------------------------------------------------ the names

constexpr std::string_view session_prefix = "session-";
// In the order of the list: the lock a running session holds, its journal, the picture last saved,
// a journal still being written, and the mark beside a journal that was named as none of the
// program's own. random_name picks by index, so the order also decides how an input in the corpus
// is read.
constexpr std::array<std::string_view, 5> session_suffixes = {".lock", ".BAS", ".saved", ".new",
                                                              ".left"};

// The session a name is a file of, and which, as the program names them.
std::optional<std::pair<std::string, std::string_view>> session_file(const std::string& name) {
    if (!name.starts_with(session_prefix)) {
        return std::nullopt;
    }
    for (const std::string_view suffix : session_suffixes) {
        // The size test demands at least one character between prefix and suffix: "session-.BAS"
        // is no session's file, while "session-a.lock.BAS" is the journal of "session-a.lock". The
        // suffix returned is a view of a literal and stays valid after name is gone.
        if (name.ends_with(suffix) && name.size() > session_prefix.size() + suffix.size()) {
            return std::pair{name.substr(0, name.size() - suffix.size()), suffix};
        }
    }
    return std::nullopt;
}

// Eight digits, a hyphen and six digits in local time, 15 characters in all, which is the
// stamp_size that kept_of cuts out of a name.
std::string time_stamp(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y%m%d-%H%M%S", &local);
    return text.data();
}

// Journals' times: two in one second, the next second, and now.
constexpr std::time_t some_time = 1700000000;
// The first two lie in one second and give the same stamp, so two journals with these times
// compete for one kept name and one of them needs a number.
const std::array<timespec, 3> times = {timespec{some_time, 100}, timespec{some_time, 900000000},
                                       timespec{some_time + 1, 0}};

std::string random_name(Choices& choices) {
    // Besides plain ids, one that itself ends in a suffix, an empty one, and two with control
    // bytes, which must not reach a line that the start prints as they are.
    static const std::array<std::string, 7> ids = {
        "a", "b", "0f3c9a1e", "a.lock", "\x1b]0;title\x07", "caf\xc3\xa9\n", ""};
    // Near misses: names that differ from a session's or a kept drawing's only by case, a missing
    // id, a further suffix or leading dots. The start must leave them alone.
    static const std::array<std::string, 8> others = {
        "notes.txt",    "session.BAS",   "session-",          "SESSION-a.BAS",
        "unsaved-.BAS", "session-a.bas", "session-a.BAS.tmp", "..session-a.BAS"};
    switch (choices.below(6)) {
        case 0:
        case 1:
        case 2: {
            const std::string& id = ids[choices.below(ids.size())];
            // The number just past the list means no suffix at all, which gives names such as
            // "session-a".
            const unsigned suffix = choices.below(session_suffixes.size() + 1);
            return std::string(session_prefix) + id +
                   (suffix < session_suffixes.size() ? std::string(session_suffixes[suffix]) : "");
        }
        case 3: {
            // Names that the keeper would choose itself. When one is already taken, a journal with
            // the same stamp has to go under another number, and the file that is there must stay
            // unchanged.
            static const std::array<std::string, 3> numbers = {"", "-2", "-3"};
            const std::string stamp = time_stamp(times[choices.below(times.size())].tv_sec);
            return "unsaved-" + stamp + numbers[choices.below(numbers.size())] + ".BAS";
        }
        case 4:
            return others[choices.below(others.size())];
        default: {
            std::string name = choices.text(12);
            // A slash would lead into another folder and a null byte would cut the path short, so
            // neither may stay in a name. An empty name, "." and ".." would mean a folder that
            // already exists and become "x".
            std::replace(name.begin(), name.end(), '/', '_');
            name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
            return name.empty() || name == "." || name == ".." ? "x" : name;
        }
    }
}

// ------------------------------------------------------------- the input

enum class FolderKind { ready, missing, missing_parents, shared_write, link, file };

struct Setup {
    std::string run;      // the fresh folder of this input
    std::string path;     // the folder of kept drawings as the keeper is told it
    // Differs from path only when the folder is reached through a link; fill and the snapshots
    // work on this one, and the keeper is given path.
    std::string real;     // where its files really are
    std::string outside;  // files that links and hard links lead to
    FolderKind kind = FolderKind::ready;
    std::vector<int> held;  // the locks of running sessions, held here
    // Inodes rather than names, because flock holds the file and not its name: a hard link
    // "session-b.lock" to a held "session-a.lock" makes both sessions running ones.
    std::set<ino_t> held_files;
};

// Seven of the twelve values give an ordinary folder, so most inputs get as far as recovery
// instead of stopping at a refusal.
FolderKind folder_kind(Choices& choices) {
    switch (choices.below(12)) {
        case 0:
            return FolderKind::missing;
        case 1:
            return FolderKind::missing_parents;
        case 2:
            return FolderKind::shared_write;
        case 3:
            return FolderKind::link;
        case 4:
            return FolderKind::file;
        default:
            return FolderKind::ready;
    }
}

// Fills the folder from the input: each name a file in the program's form,
// one a byte off it, random bytes, nothing, too much, a FIFO, a folder,
// links to files and FIFOs outside and to names inside, hard links, or a
// lock that a running session holds.
void fill(Setup& setup, Choices& choices) {
    const std::string& dir = setup.real;
    std::vector<std::string> made;
    for (unsigned entries = choices.below(25); entries > 0 && !choices.done(); --entries) {
        const std::string name = random_name(choices);
        const std::string path = dir + "/" + name;
        struct stat status {};
        // lstat sees a dangling link as a name that is taken. Skipping it is needed because
        // write_new_file, mkdir, mkfifo and link all fail on an existing name, which would abort
        // the run.
        if (::lstat(path.c_str(), &status) == 0) {
            continue;
        }
        const unsigned kind = choices.below(15);
        switch (kind) {
            case 0:
            case 1:
                write_new_file(path, random_picture(choices, 1 + choices.below(100)));
                break;
            case 2: {
                std::string text = random_picture(choices, 4);
                // An empty text has no position to change, and size() - 1 would wrap around. The
                // byte put in may equal the old one and leave a good picture, which does no harm:
                // expected_start judges the bytes and not how they were made.
                if (!text.empty()) {
                    const std::size_t at = choices.upto(static_cast<unsigned>(text.size() - 1));
                    switch (choices.below(4)) {
                        case 0:
                            text.erase(at, 1);
                            break;
                        case 1:
                            text[at] = static_cast<char>(choices.byte());
                            break;
                        case 2:
                            text.insert(at, 1, static_cast<char>(choices.byte()));
                            break;
                        default:
                            // The UTF-8 byte order mark, which an editor might put in front: the
                            // lines stay good, but the file is no longer exactly in the program's
                            // form.
                            text = "\xEF\xBB\xBF" + text;
                            break;
                    }
                }
                write_new_file(path, text);
                break;
            }
            case 3:
                write_new_file(path, choices.text(64));
                break;
            case 4:
                write_new_file(path, "");
                break;
            case 5: {
                std::string text;
                // Each line is 34 bytes with its CR LF, so this stops at 121 lines and 4114 bytes,
                // just over the size limit and also over a hundred lines.
                while (text.size() <= journal_limit) {
                    text += picture_line(5, 5, 10, 10) + "\r\n";
                }
                write_new_file(path, text);
                break;
            }
            case 6:
                // A FIFO without a writer blocks a plain open for reading, so a journal of this
                // kind shows through the watchman whether the start waits on it.
                must(::mkfifo(path.c_str(), 0600) == 0, "make a FIFO");
                break;
            case 7:
                must(::mkdir(path.c_str(), 0700) == 0, "make a folder");
                write_new_file(path + "/inside.BAS", picture_line(5, 5, 5, 5) + "\r\n");
                break;
            case 8: {
                static const std::array<const char*, 3> targets = {"picture.BAS", "fifo",
                                                                   "missing"};
                must(::symlink((setup.outside + "/" + targets[choices.below(3)]).c_str(),
                               path.c_str()) == 0,
                     "make a link");
                break;
            }
            case 9:
                // The target is a bare name, resolved in the same folder, so the link leads to an
                // earlier entry, or to nothing if none was made yet.
                must(::symlink(made.empty() ? "nothing" : made[choices.below(made.size())].c_str(),
                               path.c_str()) == 0,
                     "make a link");
                break;
            case 10:
                // A regular file in the program's form that also has a name outside. The start may
                // take the name inside away, but writing to the file itself would show in the
                // snapshot of outside.
                must(::link((setup.outside + "/picture.BAS").c_str(), path.c_str()) == 0,
                     "make a hard link");
                break;
            case 11: {
                std::vector<std::string> files;
                for (const std::string& other : made) {
                    // Only regular files are collected, since a folder cannot be hard linked. The
                    // result may give two sessions the same journal, or one file as both the lock
                    // of one and the journal of another.
                    if (::lstat((dir + "/" + other).c_str(), &status) == 0 &&
                        S_ISREG(status.st_mode)) {
                        files.push_back(other);
                    }
                }
                if (files.empty()) {
                    write_new_file(path, "");
                } else {
                    must(::link((dir + "/" + files[choices.below(files.size())]).c_str(),
                                path.c_str()) == 0,
                         "make a hard link");
                }
                break;
            }
            case 12: {
                write_new_file(path, "");
                const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
                // flock belongs to the opened file and not to the process, so when the keeper
                // opens the file anew and tries to lock it, it is refused just as if another
                // process held it. The descriptor must therefore stay open until tear_down.
                must(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0, "hold a lock");
                must(::fstat(fd, &status) == 0, "look at a lock");
                setup.held.push_back(fd);
                setup.held_files.insert(status.st_ino);
                break;
            }
            default:
                write_new_file(path, "");
                break;
        }
        const unsigned when = choices.below(times.size() + 1);
        if (when < times.size()) {
            // Set last, since writing the bytes or filling a folder would move the time again. A
            // hard link shares its times with the file's other names, also outside, so snapshots
            // may be taken only once fill is done.
            const std::array<timespec, 2> both = {times[when], times[when]};
            ::utimensat(AT_FDCWD, path.c_str(), both.data(), AT_SYMLINK_NOFOLLOW);
        }
        made.push_back(name);
    }
}

Setup set_up(Choices& choices) {
    Setup setup;
    setup.run = scratch() + "/run";
    std::error_code error;
    std::filesystem::remove_all(setup.run, error);
    must(::mkdir(setup.run.c_str(), 0700) == 0, "make " + setup.run);
    setup.outside = setup.run + "/outside";
    must(::mkdir(setup.outside.c_str(), 0700) == 0, "make " + setup.outside);
    write_new_file(setup.outside + "/picture.BAS", picture_line(5, 5, 315, 195) + "\r\n");
    write_new_file(setup.outside + "/random", "\x01\x02not a picture");
    must(::mkfifo((setup.outside + "/fifo").c_str(), 0600) == 0, "make a FIFO");
    const std::string state = setup.run + "/state";
    must(::mkdir(state.c_str(), 0700) == 0, "make " + state);
    setup.kind = folder_kind(choices);
    // state plays the part of the folder above the kept drawings; how path itself looks depends on
    // the kind chosen.
    setup.path = state + "/linesketch";
    setup.real = setup.path;
    switch (setup.kind) {
        case FolderKind::ready:
        case FolderKind::shared_write:
            must(::mkdir(setup.path.c_str(), 0700) == 0, "make " + setup.path);
            break;
        case FolderKind::missing:
            break;
        case FolderKind::missing_parents:
            // None of the three folders exists yet, so the start has to make the ones above as
            // well, and play checks the mode of the topmost.
            setup.path = state + "/made/for/linesketch";
            setup.real = setup.path;
            break;
        case FolderKind::link:
            setup.real = state + "/elsewhere";
            must(::mkdir(setup.real.c_str(), 0700) == 0, "make " + setup.real);
            must(::symlink("elsewhere", setup.path.c_str()) == 0, "make a link");
            break;
        case FolderKind::file:
            write_new_file(setup.path, picture_line(5, 5, 5, 5) + "\r\n");
            break;
    }
    if (setup.kind == FolderKind::ready || setup.kind == FolderKind::shared_write ||
        setup.kind == FolderKind::link) {
        fill(setup, choices);
    }
    if (setup.kind == FolderKind::shared_write) {
        // After filling, and with chmod because the mode given to mkdir is reduced by the umask,
        // which could leave the folder closed to others.
        must(::chmod(setup.path.c_str(), 0777) == 0, "open up " + setup.path);
    }
    return setup;
}

void tear_down(Setup& setup) {
    // Closing the descriptors gives up the locks. That must wait until play is over, because the
    // second start has to find the same sessions still running.
    for (const int fd : setup.held) {
        ::close(fd);
    }
    std::error_code error;
    std::filesystem::remove_all(setup.run, error);
}

// ------------------------------------------------------------- the rules

bool printable(std::string_view line) {
    // Bytes from 0x80 up pass, so names in UTF-8 may be shown as they are; only the ASCII control
    // characters and DEL can move the cursor or start a terminal sequence.
    return std::none_of(line.begin(), line.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// For failure messages only, and stricter than printable: bytes above 0x7E are written as codes
// too, so a line feed reads \x0A and an odd name can be told exactly.
std::string shown(std::string_view name) {
    std::string text;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            std::array<char, 8> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\x%02X", byte);
            text += escaped.data();
        } else {
            text += c;
        }
    }
    return text;
}

// A kept drawing as its name, content and line show it: the content, the
// words that start the line and the time in the name.
struct Kept {
    std::string content;
    std::string words;
    std::string stamp;
    // The order runs by content, then words, then stamp. The multisets need it, and so does
    // set_difference in check_start, which works on sorted ranges.
    auto operator<=>(const Kept&) const = default;
};

// What a start must do to the folder as it was: the journals it keeps, the
// journals it names, the files it may remove, all else left as it is.
struct Expected {
    std::multiset<Kept> kept;
    std::set<std::string> named;      // journals none of its own, named once
    std::set<std::string> removable;  // may be gone; if not, unchanged
    std::set<std::string> removed;    // must be gone
};

// A second, simpler telling of the rules for recovery, worked out from the snapshot and the held
// locks alone. It asks nothing of the keeper, so a mistake there cannot hide itself in what is
// expected.
Expected expected_start(const Snapshot& before, const std::set<ino_t>& held_files) {
    Expected expected;
    std::map<std::string, std::set<std::string_view>> sessions;
    for (const auto& [name, entry] : before) {
        // Files inside a subfolder belong to no session, whatever their names are.
        if (name.find('/') == std::string::npos) {
            if (const auto file = session_file(name)) {
                sessions[file->first].insert(file->second);
            }
        }
    }
    for (const auto& [session, suffixes] : sessions) {
        const auto lock = before.find(session + ".lock");
        // The lock must be a regular file that is really held. A lock file that nobody holds is
        // what a killed session leaves, and a link to a held file does not count.
        if (lock != before.end() && lock->second.type == 'f' &&
            held_files.contains(lock->second.inode)) {
            continue;  // running: all of it left as it is
        }
        const std::string journal = session + ".BAS";
        const std::string left = session + ".left";
        const std::string saved = session + ".saved";
        for (const char* suffix : {".new", ".saved", ".lock"}) {
            // Leftovers of a session that no longer runs may go or stay, but check_start still
            // fails if one stays and has changed.
            expected.removable.insert(session + suffix);
        }
        const auto found = before.find(journal);
        if (found == before.end()) {
            expected.removable.insert(left);
            continue;
        }
        // The journal and its mark are in neither set of files that may go, so both must stay as
        // they are, and no line may be said about them.
        if (suffixes.contains(".left")) {
            continue;  // named at an earlier start
        }
        expected.removable.insert(left);
        const Entry& entry = found->second;
        // A link is of type l and so is named rather than followed, even if it leads to a perfect
        // picture. A FIFO or a folder under a journal's name is treated alike.
        if (entry.type != 'f' || !ours(entry.content)) {
            expected.named.insert(journal);
            continue;
        }
        expected.removed.insert(journal);
        // An empty journal is in the program's form but holds no drawing, so it is cleared away
        // and no kept file or line is expected for it.
        if (entry.content.empty()) {
            continue;
        }
        const auto saved_entry = before.find(saved);
        // A saved picture that is a link, or not in the program's form, counts as no save at all,
        // and then each segment of the journal is unsaved.
        const bool saved_ours = saved_entry != before.end() && saved_entry->second.type == 'f' &&
                                ours(saved_entry->second.content);
        // The stamp comes from the time the journal was last written, not from the time of the
        // start, so the kept name tells when the drawing was last changed.
        expected.kept.insert(
            {entry.content,
             kept_words(entry.content, saved_ours ? saved_entry->second.content : ""),
             time_stamp(entry.written_second)});
    }
    return expected;
}

// The kept drawing a name and its line tell of, if the name is one.
std::optional<Kept> kept_of(const std::string& name, const Entry& entry,
                            const std::vector<std::string>& lines) {
    constexpr std::string_view prefix = "unsaved-";
    constexpr std::size_t stamp_size = 15;
    if (!name.starts_with(prefix) || !name.ends_with(".BAS") ||
        name.size() < prefix.size() + stamp_size + 4 || entry.type != 'f') {
        return std::nullopt;
    }
    // What stands between the stamp and ".BAS": empty for "unsaved-<stamp>.BAS" and "-2" for
    // "unsaved-<stamp>-2.BAS".
    const std::string number =
        name.substr(prefix.size() + stamp_size, name.size() - prefix.size() - stamp_size - 4);
    // Numbers begin at 2, as the first drawing of a second carries none, and have no leading zero:
    // "-2" and "-10" pass, "-", "-1" and "-02" do not.
    if (!number.empty() && (number.size() < 2 || number[0] != '-' ||
                            number.find_first_not_of("0123456789", 1) != std::string::npos ||
                            number == "-0" || number == "-1" || number[1] == '0')) {
        return std::nullopt;
    }
    const std::string ending = "; kept in ";
    for (const std::string& line : lines) {
        const std::size_t at = line.find(ending);
        // The slash makes the whole last part of the path match, so a line about a longer name
        // with the same ending is not taken for this one. A file that no line tells of is not
        // accepted as a kept drawing.
        if (at != std::string::npos && line.ends_with("/" + name)) {
            return Kept{entry.content, line.substr(0, at), name.substr(prefix.size(), stamp_size)};
        }
    }
    return std::nullopt;
}

// Checks what a start did to the folder: before and after, by name.
void check_start(const Snapshot& before, const Snapshot& after, const Expected& expected,
                 const std::vector<std::string>& found, const std::string& own_lock) {
    for (const std::string& line : found) {
        if (!printable(line)) {
            fail("a line of the start shows a control byte: " + shown(line));
        }
    }
    for (const auto& [name, entry] : before) {
        const auto now = after.find(name);
        // Without a slash this is the whole name. With one it is the folder at the top, so files
        // inside a folder may vanish only if that folder may.
        const std::string top = name.substr(0, name.find('/'));
        if (now == after.end()) {
            if (!expected.removable.contains(top) && !expected.removed.contains(top)) {
                fail("the start removed " + shown(name) + ", which it did not write");
            }
        } else if (expected.removed.contains(name)) {
            fail("the start left the journal " + shown(name) + " of a killed session in its place");
        } else if (!(now->second == entry)) {
            fail("the start changed " + shown(name) + ", which it did not write");
        }
    }
    std::multiset<Kept> kept;
    std::size_t marks = 0;
    for (const auto& [name, entry] : after) {
        // Only what is new counts from this point. The one new file that needs no explanation is
        // the lock of the session just started.
        if (before.contains(name) || name == own_lock) {
            continue;
        }
        if (const auto file = session_file(name);
            file && file->second == ".left" && expected.named.contains(file->first + ".BAS")) {
            if (entry.type != 'f' || !entry.content.empty()) {
                fail("the mark " + shown(name) + " is not an empty file");
            }
            ++marks;
        } else if (const auto drawing = kept_of(name, entry, found)) {
            kept.insert(*drawing);
        } else {
            fail("the start made " + shown(name) + ", which is none of its files");
        }
    }
    // Multisets, because two sessions may leave the same drawing with the same stamp and both must
    // be kept, each under a name of its own.
    if (kept != expected.kept) {
        std::vector<Kept> missing;
        std::vector<Kept> instead;
        std::set_difference(expected.kept.begin(), expected.kept.end(), kept.begin(), kept.end(),
                            std::back_inserter(missing));
        std::set_difference(kept.begin(), kept.end(), expected.kept.begin(), expected.kept.end(),
                            std::back_inserter(instead));
        auto told = [](const std::vector<Kept>& some) {
            return some.empty()
                       ? std::string("nothing")
                       : "\"" + some[0].words + "\" at " + some[0].stamp + " (" +
                             std::to_string(lines_of(some[0].content).size()) + " segments)";
        };
        fail("the start kept " + std::to_string(kept.size()) + " of " +
             std::to_string(expected.kept.size()) + " killed sessions' journals: not " +
             told(missing) + " but " + told(instead));
    }
    if (marks != expected.named.size()) {
        fail("the start marked " + std::to_string(marks) +
             " journals that are none of its own, not " + std::to_string(expected.named.size()));
    }
    std::size_t named_lines = 0;
    for (const std::string& line : found) {
        if (line.starts_with("linesketch: ") &&
            line.ends_with(" is not a drawing of linesketch's; left as it is")) {
            ++named_lines;
        }
    }
    // Each kept drawing and each named journal gets one line and nothing else is said, so any
    // further line breaks the sum.
    if (named_lines != expected.named.size() || found.size() != kept.size() + named_lines) {
        fail("the start said " + std::to_string(found.size()) + " lines for " +
             std::to_string(expected.kept.size()) + " kept and " +
             std::to_string(expected.named.size()) + " named journals");
    }
}

// Only the session's own journal and saved picture, as the table and the
// picture last saved need them.
void check_journal(const Setup& setup, const std::string& session, const std::string& table,
                   const std::string& baseline) {
    const Snapshot now = snapshot_of(setup.real);
    // A journal is needed only while the table holds something the last save does not match. An
    // emptied table has nothing to keep even if the save has segments, and a table drawn back to
    // its saved state needs no journal either.
    const bool keeping = !table.empty() && table != baseline;
    const auto journal = now.find(session + ".BAS");
    if (keeping != (journal != now.end())) {
        fail(keeping ? "the table is not in the journal"
                     : "a journal is left with nothing to keep");
    }
    if (journal != now.end() && journal->second.content != table) {
        fail("the journal does not hold the table");
    }
    const auto saved = now.find(session + ".saved");
    // While a journal is kept, the saved picture stands beside it exactly when there was a save
    // with segments in it. The next start needs it to count what is unsaved; without one, all
    // segments count.
    if (keeping && baseline.empty() != (saved == now.end())) {
        fail("the journal is not beside the picture last saved");
    }
    if (keeping && saved != now.end() && saved->second.content != baseline) {
        fail("the saved picture beside the journal is not the one last saved");
    }
    // Checked after each step, whether or not there is a journal: the .new file may exist only
    // while a call is at work.
    if (now.contains(session + ".new")) {
        fail("a journal's new file is left behind");
    }
}

std::string session_of(const KeptDrawings& kept) {
    // Takes the last part of the journal's path and drops the four characters of ".BAS", which
    // leaves the session's name with its prefix, as session_file gives it.
    const std::string journal = kept.journal_path();
    const std::size_t slash = journal.rfind('/');
    return journal.substr(slash + 1, journal.size() - slash - 1 - 4);
}

std::unique_ptr<KeptDrawings> start(const Setup& setup, std::vector<std::string>& found,
                                    std::string& error) {
    return within_time("KeptDrawings::open",
                       [&] { return KeptDrawings::open(setup.path, found, error); });
}

void play(Setup& setup, Choices& choices) {
    const Snapshot before = snapshot_of(setup.real);
    const Snapshot outside = snapshot_of(setup.outside);
    // Covers the folder above and everything beside it, so that a refused start is also caught if
    // it made or changed something outside the folder it was given.
    const Snapshot all_before = snapshot_of(setup.run);
    std::vector<std::string> found;
    std::string error;
    std::unique_ptr<KeptDrawings> kept = start(setup, found, error);
    if (setup.kind == FolderKind::shared_write || setup.kind == FolderKind::file) {
        // A refusal needs three things: no keeper, a reason, and a reason without control bytes,
        // since it is meant to be shown.
        if (kept || error.empty() || !printable(error)) {
            fail("a folder others can write, or a file, is used, or refused without a reason");
        }
        if (snapshot_of(setup.run) != all_before) {
            fail("a refused folder was changed");
        }
        return;
    }
    if (!kept) {
        fail("the folder cannot be used: " + shown(error));
    }
    const std::string session = session_of(*kept);
    // The second snapshot is taken while the session runs, so its lock is passed along as the one
    // file allowed beyond the expected ones.
    check_start(before, snapshot_of(setup.real), expected_start(before, setup.held_files), found,
                session + ".lock");
    struct stat status {};
    if (::stat(setup.real.c_str(), &status) != 0 || (status.st_mode & 07777) != 0700) {
        fail("the folder of kept drawings is not private");
    }
    if (setup.kind == FolderKind::missing_parents &&
        (::stat((setup.run + "/state/made").c_str(), &status) != 0 ||
         (status.st_mode & 07777) != 0700)) {
        fail("a folder made above it is not private");
    }

    // A session, told of tables and saves as the editor tells it.
    std::string table;
    std::string baseline;
    if (choices.flip()) {
        // An opened picture counts as saved, so it alone must not lead to a journal. Without this
        // step both strings are empty, as for a new table.
        table = baseline = random_picture(choices, 4);
        kept->table_opened(table);
    }
    for (unsigned steps = choices.below(6); steps > 0; --steps) {
        if (choices.below(3) == 0) {
            within_time("table_saved", [&] {
                kept->table_saved();
                return true;
            });
            baseline = table;
        } else {
            // Half of the changes go back to the saved picture, to check that the journal
            // disappears again and does not only appear.
            table = choices.flip() ? random_picture(choices, 6) : baseline;
            within_time("table_changed", [&] {
                kept->table_changed(table, static_cast<int>(lines_of(table).size()));
                return true;
            });
        }
        check_journal(setup, session, table, baseline);
    }
    const bool keeping = !table.empty() && table != baseline;
    const bool ends = choices.flip();
    Snapshot ended_before;
    std::optional<std::string> said;
    if (ends) {
        // Taken before the end, so that the drawing the end keeps can be told from those the first
        // start kept.
        ended_before = snapshot_of(setup.real);
        said = within_time("end_session", [&] { return kept->end_session(); });
    }
    // Without end_session before it, dropping the keeper stands for a session that died: nothing
    // has tidied up, and the journal must survive.
    kept.reset();
    const Snapshot ended = snapshot_of(setup.real);
    for (const auto& [name, entry] : ended) {
        // After an end, or with nothing unsaved, no file of the session may stay. After a death
        // with an unsaved table only its journal and saved picture may, and the lock must be gone
        // in either case.
        if (name.starts_with(session) &&
            !(!ends && keeping && (name == session + ".BAS" || name == session + ".saved"))) {
            fail("the session left " + shown(name) + " behind");
        }
    }
    if (ends) {
        if (said.has_value() != keeping) {
            fail(keeping ? "the end kept nothing of an unsaved table"
                         : "the end kept a saved table");
        }
        if (keeping) {
            const std::vector<std::string> lines = {*said};
            std::multiset<Kept> made;
            for (const auto& [name, entry] : ended) {
                if (!ended_before.contains(name)) {
                    if (const auto drawing = kept_of(name, entry, lines)) {
                        made.insert(*drawing);
                    }
                }
            }
            // Exactly one new drawing, with the whole table and the right count. Its stamp is not
            // compared, because the moment of the end is not known to the harness.
            if (made.size() != 1 || made.begin()->content != table ||
                made.begin()->words != kept_words(table, baseline)) {
                fail("the end did not keep the table as its line says: " + shown(*said));
            }
        }
    }

    // A second start keeps what a killed session left, and says nothing more.
    found.clear();
    kept = start(setup, found, error);
    if (!kept) {
        fail("the folder cannot be used again: " + shown(error));
    }
    // Filled by hand and not by expected_start: the first start has already dealt with the random
    // files, so apart from the session just played each name must stay as it is and get no line.
    Expected again;
    // Must come before the at() below, which would throw if the journal were missing.
    if (!ends && keeping && !ended.contains(session + ".BAS")) {
        fail("a killed session's journal is gone");
    }
    if (!ends && keeping) {
        again.kept.insert({table, kept_words(table, baseline),
                           time_stamp(ended.at(session + ".BAS").written_second)});
        again.removed.insert(session + ".BAS");
        again.removable.insert(session + ".saved");
    }
    check_start(ended, snapshot_of(setup.real), again, found, session_of(*kept) + ".lock");
    // The second session ends before the last look outside, so what its closing does is covered as
    // well.
    kept.reset();
    if (snapshot_of(setup.outside) != outside) {
        fail("a file outside the folder of kept drawings was changed");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Counted before set_up, and again after tear_down has closed the held locks, so a difference
    // can only come from a descriptor that was opened in between and not closed.
    const std::size_t descriptors = open_descriptors();
    Choices choices(data, size);
    Setup setup = set_up(choices);
    play(setup, choices);
    tear_down(setup);
    if (open_descriptors() != descriptors) {
        fail("a start or a session left a descriptor open");
    }
    return 0;
}
