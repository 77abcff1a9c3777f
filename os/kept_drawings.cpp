// Kept unsaved drawings, the rules both systems share: the names of the
// sessions' locks and journals and of kept drawings, which journals are
// kept, and the words that tell of them. The calls that touch the disk are
// each system's own (kept_drawings_internal.h).

#include "os/kept_drawings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "os/kept_drawings_internal.h"
#include "platform/printable_name.h"
#include "save/picture_file.h"
#include "save/picture_reader.h"

namespace linesketch {

using namespace kept_system;

namespace {

// A session's files are session-ID and one of these.
constexpr std::string_view session_prefix = "session-";
constexpr std::string_view lock_suffix = ".lock";
constexpr std::string_view journal_suffix = ".BAS";
// The picture the journal is told against (the last saved or opened), so
// that the next start can count what a killed session had not saved.
constexpr std::string_view saved_suffix = ".saved";
// A journal or saved picture being written, before it takes its name.
constexpr std::string_view new_suffix = ".new";
// Marks a file named like a journal that is none of ours, once named.
constexpr std::string_view left_suffix = ".left";
constexpr std::array<std::string_view, 5> session_suffixes = {
    lock_suffix, journal_suffix, saved_suffix, new_suffix, left_suffix};

constexpr std::string_view kept_prefix = "unsaved-";

// A full table is a hundred lines of at most forty bytes; anything larger
// in a journal's place is not one of ours.
constexpr std::size_t journal_limit = 4096;

// Names tried for a new lock, and names found taken one after another
// when a kept drawing's name is given, before giving up.
constexpr int most_attempts = 100;

std::string error_text(int error) {
    return std::strerror(error);
}

std::string path_in(const Folder& folder, std::string_view name) {
    return folder.path + path_separator + std::string(name);
}

std::string random_id() {
    std::string id;
    for (const unsigned char byte : random_bytes()) {
        std::array<char, 3> hex{};
        std::snprintf(hex.data(), hex.size(), "%02x", byte);
        id += hex.data();
    }
    return id;
}

std::string time_stamp(std::time_t when) {
    const std::tm local = local_time(when);
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), "%Y%m%d-%H%M%S", &local);
    return text.data();
}

// The lines of a picture, each without its line end.
std::vector<std::string_view> lines_of(std::string_view picture) {
    std::vector<std::string_view> lines;
    for (std::size_t end = picture.find("\r\n"); end != std::string_view::npos;
         end = picture.find("\r\n")) {
        lines.push_back(picture.substr(0, end));
        picture.remove_prefix(end + 2);
    }
    return lines;
}

// The segments of table that saved does not hold, each line of saved
// holding one.
int unsaved_segments(std::string_view table, std::string_view saved) {
    std::multiset<std::string_view> held;
    for (const std::string_view line : lines_of(saved)) {
        held.insert(line);
    }
    int unsaved = 0;
    for (const std::string_view line : lines_of(table)) {
        if (const auto found = held.find(line); found != held.end()) {
            held.erase(found);
        } else {
            ++unsaved;
        }
    }
    return unsaved;
}

// Whether bytes are a picture as this program writes it: every line a LINE
// statement in the save's own form, CR LF after each, at most a hundred.
bool is_our_picture(std::string_view bytes) {
    const PictureReadResult read = read_picture(bytes);
    if (!read.ok() || read.other_colour) {
        return false;
    }
    std::string written;
    for (const PictureSegment& segment : read.segments) {
        written += picture_line(static_cast<float>(segment.x1), static_cast<float>(segment.y1),
                                static_cast<float>(segment.x2), static_cast<float>(segment.y2));
        written += "\r\n";
    }
    return written == bytes;
}

// A picture of ours called name in the folder, with when it was last
// written; nothing with the error (ENOENT when there is no such file, EINVAL
// when it is something else).
std::optional<std::string> read_picture_file(const Folder& folder, const std::string& name,
                                             std::time_t& written, int& error) {
    const FileHandle file = open_journal(folder, name, journal_limit, written, error);
    if (file == no_file) {
        return std::nullopt;
    }
    std::string bytes;
    std::array<char, 1024> buffer{};
    long got = 0;
    while (bytes.size() <= journal_limit &&
           (got = read_some(file, buffer.data(), buffer.size())) > 0) {
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    close_file(file);
    if (got < 0) {
        error = EIO;
        return std::nullopt;
    }
    if (!is_our_picture(bytes)) {
        error = EINVAL;
        return std::nullopt;
    }
    return bytes;
}

// The name of a drawing kept at when, the number-th of that second:
// unsaved-YYYYMMDD-HHMMSS.BAS, then -2, -3 ….
std::string kept_name(std::time_t when, int number) {
    return std::string(kept_prefix) + time_stamp(when) +
           (number == 1 ? "" : "-" + std::to_string(number)) + std::string(journal_suffix);
}

}  // namespace

namespace kept_system {

std::vector<std::string> names_in(const Folder& folder, std::string_view prefix) {
    std::vector<std::string> names;
    each_name(folder, prefix, [&names](std::string_view name) { names.emplace_back(name); });
    return names;
}

}  // namespace kept_system

namespace {

// The names of kept drawings in the folder, read once when first asked
// for, so that a free one is found at once however many there are.
class KeptNames {
  public:
    explicit KeptNames(const Folder& folder) : folder_(folder) {}

    // The first name for a drawing kept at when that is not taken.
    std::string free_name(std::time_t when) {
        if (!read_) {
            for (std::string& name : names_in(folder_, kept_prefix)) {
                taken_.insert(std::move(name));
            }
            read_ = true;
        }
        int& number = next_[time_stamp(when)];
        for (number = std::max(number, 1);; ++number) {
            std::string name = kept_name(when, number);
            if (!taken_.contains(name)) {
                return name;
            }
        }
    }

    void take(const std::string& name) { taken_.insert(name); }

  private:
    const Folder& folder_;
    bool read_ = false;
    std::unordered_set<std::string> taken_;
    std::unordered_map<std::string, int> next_;
};

// Gives the journal a kept drawing's name of its own, never replacing one
// there. The kept name, or the error.
std::optional<std::string> keep_journal(const Folder& folder, const std::string& journal,
                                        std::time_t when, KeptNames& names, int& error) {
    for (int taken = 0; taken < most_attempts; ++taken) {
        const std::string kept = names.free_name(when);
        names.take(kept);
        switch (give_name(folder, journal, kept, error)) {
            case Naming::done:
                return kept;
            case Naming::taken:
                // Another session kept a drawing under it since the names
                // were read.
                continue;
            case Naming::failed:
                return std::nullopt;
        }
    }
    error = EEXIST;
    return std::nullopt;
}

// "linesketch: 3 segments were not saved", the start of every line that
// tells of unsaved segments.
std::string unsaved_words(int unsaved) {
    if (unsaved == 0) {
        return "linesketch: every segment is in a save, but not the drawing as it stands";
    }
    const std::string segments =
        unsaved == 1 ? "1 segment was" : std::to_string(unsaved) + " segments were";
    return "linesketch: " + segments + " not saved";
}

// What the folder holds of each session, by the session's name.
std::map<std::string, std::set<std::string_view>> sessions_in(
    const std::vector<std::string>& names) {
    std::map<std::string, std::set<std::string_view>> sessions;
    for (const std::string& name : names) {
        if (!name.starts_with(session_prefix)) {
            continue;
        }
        for (const std::string_view suffix : session_suffixes) {
            if (name.ends_with(suffix) && name.size() > session_prefix.size() + suffix.size()) {
                sessions[name.substr(0, name.size() - suffix.size())].insert(suffix);
            }
        }
    }
    return sessions;
}

// What the start does with the files of a session that has ended: its
// journal kept, or named once when it is none of ours.
void keep_ended_session(const Folder& folder, const std::string& session,
                        const std::set<std::string_view>& files, KeptNames& names,
                        std::vector<std::string>& found, std::vector<std::string>& kept_now) {
    const std::string journal = session + std::string(journal_suffix);
    const std::string left = session + std::string(left_suffix);
    auto remove = [&](std::string_view suffix) {
        if (files.contains(suffix)) {
            remove_file(folder, session + std::string(suffix));
        }
    };
    remove(new_suffix);
    if (files.contains(left_suffix) && files.contains(journal_suffix)) {
        // Named at an earlier start: left as it is, and not named again.
        return;
    }
    remove(left_suffix);
    std::time_t written = 0;
    int error = 0;
    const auto table = read_picture_file(folder, journal, written, error);
    if (table && !table->empty()) {
        std::time_t ignored = 0;
        const auto saved =
            files.contains(saved_suffix)
                ? read_picture_file(folder, session + std::string(saved_suffix), ignored, error)
                : std::nullopt;
        const int unsaved = unsaved_segments(*table, saved.value_or(""));
        if (const auto kept = keep_journal(folder, journal, written, names, error)) {
            found.push_back(kept_line(unsaved, path_in(folder, *kept)));
            kept_now.push_back(*kept);
        }
    } else if (table) {
        remove_file(folder, journal);
    } else if (error != ENOENT) {
        // Not ours to keep, nor to remove.
        found.push_back("linesketch: " + shown_kept_path(path_in(folder, journal)) +
                        " is not a drawing of linesketch's; left as it is");
        make_mark(folder, left);
    }
    remove(saved_suffix);
}

// Keeps the journals of sessions that no longer hold their lock, among the
// folder's names; the names they are kept under go into kept_now.
void keep_ended_sessions(const Folder& folder, const std::vector<std::string>& names,
                         std::vector<std::string>& found, std::vector<std::string>& kept_now) {
    KeptNames kept(folder);
    bool ended = false;
    for (const auto& [session, files] : sessions_in(names)) {
        const std::string lock = session + std::string(lock_suffix);
        int error = 0;
        // Asked even when the names read had no lock: a session that starts
        // as they are read may be there with its journal and not its lock.
        const FileHandle held = take_lock(folder, lock, false, error);
        // A running session holds its lock from before its journal exists
        // until after it is gone, so only a missing lock or a free one means
        // that the session has ended; so does one that is no file, which no
        // session could hold.
        if (held == no_file && error != ENOENT && error != EINVAL) {
            continue;
        }
        keep_ended_session(folder, session, files, kept, found, kept_now);
        ended = true;
        if (held != no_file) {
            release_lock(folder, lock, held);
        }
    }
    // Once for all the names given and removed.
    if (ended) {
        sync_folder(folder);
    }
}

// The parts of a kept drawing's name: unsaved-YYYYMMDD-HHMMSS.BAS, or -N
// before .BAS for the N-th drawing kept in that second.
struct KeptStamp {
    std::string_view stamp;  // YYYYMMDD-HHMMSS
    unsigned long number = 1;
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Read for every name in the folder, so it looks at each byte once.
std::optional<KeptStamp> kept_stamp(std::string_view name) {
    constexpr std::size_t stamp_size = 15;
    if (!name.starts_with(kept_prefix) || !name.ends_with(journal_suffix)) {
        return std::nullopt;
    }
    name.remove_prefix(kept_prefix.size());
    name.remove_suffix(journal_suffix.size());
    if (name.size() < stamp_size) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < stamp_size; ++i) {
        if (i == 8 ? name[i] != '-' : !is_digit(name[i])) {
            return std::nullopt;
        }
    }
    KeptStamp parts{name.substr(0, stamp_size)};
    const std::string_view number = name.substr(stamp_size);
    if (number.empty()) {
        return parts;
    }
    // Nine digits at most: more drawings than that in one second are no
    // names this program gave.
    if (number.size() < 2 || number.size() > 10 || number[0] != '-' || number[1] == '0') {
        return std::nullopt;
    }
    const auto [end, error] =
        std::from_chars(number.data() + 1, number.data() + number.size(), parts.number);
    if (error != std::errc{} || end != number.data() + number.size()) {
        return std::nullopt;
    }
    return parts;
}

// YYYYMMDD-HHMMSS as people write it: 2026-12-25 03:15:00.
std::string when_text(std::string_view stamp) {
    return std::string(stamp.substr(0, 4)) + "-" + std::string(stamp.substr(4, 2)) + "-" +
           std::string(stamp.substr(6, 2)) + " " + std::string(stamp.substr(9, 2)) + ":" +
           std::string(stamp.substr(11, 2)) + ":" + std::string(stamp.substr(13, 2));
}

// The newest kept drawings, by the time in their names, as the folder's
// names go by: only so many are held, so that a folder of any size costs
// little more than the reading of its names.
class NewestKept {
  public:
    // Called for each name in the folder.
    void offer(std::string_view name) {
        const auto parts = kept_stamp(name);
        if (!parts) {
            return;
        }
        ++count_;
        if (held_.size() == most_held && !newer(*parts, held_.front().parts())) {
            return;
        }
        if (held_.size() == most_held) {
            std::pop_heap(held_.begin(), held_.end(), newer_held);
            held_.pop_back();
        }
        held_.push_back({std::string(name), parts->number});
        std::push_heap(held_.begin(), held_.end(), newer_held);
    }

    // The newest of those offered, each read to count its segments, and in
    // count how many there are in all. One named like a kept drawing that is
    // no drawing of ours is left out and not counted.
    std::vector<KeptDrawing> read(const Folder& folder, std::size_t& count) {
        std::sort(held_.begin(), held_.end(), newer_held);
        count = count_;
        std::vector<KeptDrawing> newest;
        for (const Held& held : held_) {
            if (newest.size() == KeptDrawings::earlier_limit) {
                break;
            }
            std::time_t written = 0;
            int error = 0;
            const auto picture = read_picture_file(folder, held.name, written, error);
            if (!picture || picture->empty()) {
                --count;
                continue;
            }
            newest.push_back({held.name, when_text(held.parts().stamp),
                              static_cast<int>(lines_of(*picture).size())});
        }
        return newest;
    }

  private:
    // Those that are no drawing of ours are passed over, so more are held
    // than are listed.
    static constexpr std::size_t most_held = 4 * KeptDrawings::earlier_limit;

    struct Held {
        std::string name;
        unsigned long number = 1;
        KeptStamp parts() const {
            return {std::string_view(name).substr(kept_prefix.size(), 15), number};
        }
    };

    static bool newer(const KeptStamp& one, const KeptStamp& other) {
        return std::tie(one.stamp, one.number) > std::tie(other.stamp, other.number);
    }
    static bool newer_held(const Held& one, const Held& other) {
        return newer(one.parts(), other.parts());
    }

    // A heap with the oldest held on top.
    std::vector<Held> held_;
    std::size_t count_ = 0;
};

}  // namespace

std::string kept_folder_problem(const std::string& folder, const std::string& reason) {
    return "linesketch: unsaved drawings cannot be kept in " + shown_path(folder) + ": " +
           printable_name(reason) + "; only a save keeps this drawing";
}

std::string kept_line(int unsaved, const std::string& path) {
    return unsaved_words(unsaved) + "; kept in " + shown_kept_path(path);
}

std::unique_ptr<KeptDrawings> KeptDrawings::open(const std::string& path,
                                                 std::vector<std::string>& found,
                                                 std::string& error) {
    Folder folder;
    std::string why;
    int problem = path.empty() ? ENOENT : open_folder(path, folder, why);
    if (problem != 0) {
        error = why.empty() ? error_text(problem) : why;
        return nullptr;
    }
    // Once for the sessions' files and the kept drawings both.
    std::vector<std::string> names;
    NewestKept newest;
    each_name(folder, "", [&](std::string_view name) {
        if (name.starts_with(session_prefix)) {
            names.emplace_back(name);
        } else {
            newest.offer(name);
        }
    });
    std::vector<std::string> kept_now;
    keep_ended_sessions(folder, names, found, kept_now);
    for (const std::string& name : kept_now) {
        newest.offer(name);
    }
    const auto sessions = sessions_in(names);
    for (int attempt = 0; attempt < most_attempts; ++attempt) {
        const std::string session = std::string(session_prefix) + random_id();
        if (sessions.contains(session)) {
            continue;
        }
        const FileHandle held =
            take_lock(folder, session + std::string(lock_suffix), true, problem);
        if (held != no_file) {
            std::unique_ptr<KeptDrawings> kept(new KeptDrawings(folder, session, held));
            kept->earlier_ = newest.read(kept->folder_, kept->earlier_count_);
            return kept;
        }
        if (problem != EEXIST && problem != EWOULDBLOCK) {
            break;
        }
    }
    close_folder(folder);
    error = error_text(problem);
    return nullptr;
}

KeptDrawings::KeptDrawings(Folder folder, std::string session, std::intptr_t held)
    : folder_(std::move(folder)), session_(std::move(session)), held_(held) {}

KeptDrawings::~KeptDrawings() {
    if (journal_.empty()) {
        remove_file(folder_, session_ + std::string(journal_suffix));
        remove_file(folder_, session_ + std::string(saved_suffix));
    }
    // With the lock gone, a journal left behind is the next start's to keep.
    release_lock(folder_, session_ + std::string(lock_suffix), held_);
    close_folder(folder_);
}

std::string KeptDrawings::journal_path() const {
    return path_in(folder_, session_ + std::string(journal_suffix));
}

void KeptDrawings::report_to(std::function<void(const std::string&)> report) {
    report_ = std::move(report);
}

int KeptDrawings::write_journal(std::string& path) {
    // An empty table, or the picture a save holds, has nothing to lose.
    const bool keeping = !table_.empty() && table_ != baseline_;
    const std::string wanted = keeping ? table_ : "";
    if (journal_ == wanted) {
        return 0;
    }
    const std::string journal = session_ + std::string(journal_suffix);
    if (!keeping) {
        remove_file(folder_, journal);
        journal_.clear();
        return 0;
    }
    auto write = [this, &path](const std::string& name, const std::string& text) {
        const std::string temporary = session_ + std::string(new_suffix);
        int error = write_whole(folder_, temporary, name, text);
        if (error == EEXIST) {
            // Left by a write cut short.
            remove_file(folder_, temporary);
            error = write_whole(folder_, temporary, name, text);
        }
        if (error != 0) {
            path = path_in(folder_, name);
        }
        return error;
    };
    // The saved picture goes first, so that a journal on the disk is always
    // told against the right one.
    if (saved_ != baseline_) {
        const std::string saved = session_ + std::string(saved_suffix);
        if (baseline_.empty()) {
            remove_file(folder_, saved);
        } else if (const int error = write(saved, baseline_); error != 0) {
            return error;
        }
        saved_ = baseline_;
    }
    if (const int error = write(journal, table_); error != 0) {
        return error;
    }
    journal_ = table_;
    return 0;
}

void KeptDrawings::table_opened(std::string_view picture) {
    baseline_ = picture;
    table_ = picture;
}

void KeptDrawings::table_changed(std::string_view picture, int /*segment_count*/) {
    table_ = picture;
    std::string path;
    const int error = write_journal(path);
    // The state is settled before the report: a host that meets its end
    // while it shows the line (the display gone) ends the session from there.
    const bool was_failing = failing_;
    failing_ = error != 0;
    if (failing_ && !was_failing && report_) {
        report_("linesketch: the unsaved drawing cannot be kept in " + shown_kept_path(path) +
                ": " + error_text(error) + "; only a save keeps it now");
    }
}

void KeptDrawings::table_saved() {
    // A file holds the table now: a crash from here on loses nothing.
    baseline_ = table_;
    std::string path;
    write_journal(path);
    failing_ = false;
}

std::optional<std::string> KeptDrawings::end_session() {
    bool whole = false;
    std::string kept_as;
    return keep_table(whole, kept_as);
}

std::optional<std::string> KeptDrawings::keep_table(bool& whole, std::string& kept_as) {
    std::string path;
    const int error = write_journal(path);
    whole = error == 0;
    if (journal_.empty() && error == 0) {
        return std::nullopt;
    }
    const int unsaved = unsaved_segments(table_, baseline_);
    const std::string journal = session_ + std::string(journal_suffix);
    int naming_error = 0;
    std::optional<std::string> kept;
    // A drawing taken over and left as it was goes back under its own name.
    if (!taken_name_.empty() && table_ == taken_picture_ &&
        give_name(folder_, journal, taken_name_, naming_error) == Naming::done) {
        kept = taken_name_;
    }
    // The first name is nearly always free; the folder's names are read
    // only when it is not.
    if (!kept) {
        const std::time_t now = std::time(nullptr);
        const std::string first = kept_name(now, 1);
        naming_error = 0;
        if (give_name(folder_, journal, first, naming_error) == Naming::done) {
            kept = first;
        } else if (naming_error == 0) {
            KeptNames names(folder_);
            kept = keep_journal(folder_, journal, now, names, naming_error);
        }
    }
    sync_folder(folder_);
    whole = whole && kept.has_value();
    if (whole) {
        kept_as = *kept;
    }
    if (kept) {
        taken_name_.clear();
        taken_picture_.clear();
    }
    if (error == 0 && kept) {
        journal_.clear();
        return kept_line(unsaved, path_in(folder_, *kept));
    }
    std::string line = unsaved_words(unsaved) + " and could not be kept: ";
    line += error != 0
                ? shown_kept_path(path) + ": " + error_text(error)
                : shown_kept_path(path_in(folder_, journal)) + ": " + error_text(naming_error);
    if (error != 0 && kept) {
        // The journal as it was written last holds some of them.
        line += "; as it was before, with " +
                std::to_string(unsaved_segments(journal_, baseline_)) + " of them, it is kept in " +
                shown_kept_path(path_in(folder_, *kept));
        journal_.clear();
    }
    return line;
}

void KeptDrawings::taken_to(std::function<void(const std::string&)> taken) {
    taken_ = std::move(taken);
}

std::optional<std::string> KeptDrawings::take_over_kept() {
    auto none_left = [this] {
        if (report_) {
            report_("linesketch: no unsaved drawing of an earlier session is left to open");
        }
        return std::nullopt;
    };
    auto pass_over = [this] {
        earlier_.erase(earlier_.begin());
        earlier_count_ = earlier_count_ > 0 ? earlier_count_ - 1 : 0;
    };
    // Those gone since the start (another session took them, or the user)
    // are passed over before the table is put aside for one of them.
    while (!earlier_.empty()) {
        std::time_t written = 0;
        int error = 0;
        const auto there = read_picture_file(folder_, earlier_.front().name, written, error);
        if (there && !there->empty()) {
            break;
        }
        pass_over();
    }
    if (earlier_.empty()) {
        return none_left();
    }
    const std::string was_taken = taken_name_;
    const std::string was_taken_picture = taken_picture_;
    bool whole = false;
    std::string aside;
    const auto line = keep_table(whole, aside);
    if (!whole) {
        if (line && report_) {
            report_(*line);
        }
        return std::nullopt;
    }
    const std::string journal = session_ + std::string(journal_suffix);
    while (!earlier_.empty()) {
        const std::string name = earlier_.front().name;
        pass_over();
        // Another session may have taken it a moment ago.
        if (move_name(folder_, name, journal) != 0) {
            continue;
        }
        std::time_t written = 0;
        int error = 0;
        auto picture = read_picture_file(folder_, journal, written, error);
        if (!picture || picture->empty()) {
            // No longer a drawing of ours: left as it is, under its name.
            move_name(folder_, journal, name);
            continue;
        }
        // No save holds any of it, whatever one may have held before: an end
        // keeps it all again, and a killed session's journal counts it all.
        remove_file(folder_, session_ + std::string(saved_suffix));
        saved_.clear();
        baseline_.clear();
        table_ = *picture;
        journal_ = *picture;
        taken_picture_ = *picture;
        taken_name_ = name;
        failing_ = false;
        sync_folder(folder_);
        if (line && report_) {
            report_(*line);
        }
        if (taken_) {
            taken_(shown_kept_path(path_in(folder_, name)));
        }
        return picture;
    }
    // Nothing was taken after all: the table put aside is the journal again.
    if (!aside.empty() && move_name(folder_, aside, journal) == 0) {
        journal_ = table_;
        taken_name_ = was_taken;
        taken_picture_ = was_taken_picture;
    } else if (line && report_) {
        report_(*line);
    }
    return none_left();
}

}  // namespace linesketch
