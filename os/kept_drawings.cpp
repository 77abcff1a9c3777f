// Kept unsaved drawings, the rules both systems share: the names of the
// sessions' locks and journals and of kept drawings, which journals are
// kept, and the words that tell of them. The calls that touch the disk are
// each system's own (kept_drawings_internal.h).

#include "os/kept_drawings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <utility>

#include "os/kept_drawings_internal.h"
#include "os/replace_file.h"
#include "platform/printable_name.h"

namespace linesketch {

using namespace kept_system;

namespace {

constexpr const char* session_prefix = "session-";
constexpr const char* lock_suffix = ".lock";
constexpr const char* journal_suffix = ".BAS";

// A journal holds at most a hundred lines of forty bytes; anything far
// larger in its place is not one of ours and is left alone.
constexpr std::size_t journal_limit = std::size_t{1} << 20;

// Names tried for a new lock or a kept drawing before giving up.
constexpr int most_attempts = 100;

std::string error_text(int error) {
    return std::strerror(error);
}

std::string in_folder(const std::string& folder, const std::string& name) {
    return folder + path_rules.separator + name;
}

// Makes folder and each missing folder above it. 0 or the error.
int make_folders(const std::string& folder) {
    const std::string_view separators = path_rules.separators;
    for (std::size_t at = folder.find_first_of(separators, path_rules.first_folder_from);;
         at = folder.find_first_of(separators, at + 1)) {
        const std::string part = folder.substr(0, at);
        if (!part.empty()) {
            if (const int error = make_folder(part); error != 0) {
                return error;
            }
        }
        if (at == std::string::npos) {
            return 0;
        }
    }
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

// Gives the journal a kept drawing's name of its own, never replacing one
// there: unsaved-YYYYMMDD-HHMMSS.BAS, or with -2, -3 … when that is taken.
// The kept path, or the error.
std::optional<std::string> keep_journal(const std::string& folder, const std::string& journal,
                                        std::time_t when, int& error) {
    const std::string base = in_folder(folder, "unsaved-" + time_stamp(when));
    for (int attempt = 1; attempt <= most_attempts; ++attempt) {
        const std::string kept =
            base + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + journal_suffix;
        switch (give_name(folder, journal, kept, error)) {
            case Naming::done:
                return kept;
            case Naming::taken:
                continue;
            case Naming::failed:
                return std::nullopt;
        }
    }
    error = EEXIST;
    return std::nullopt;
}

// The segments in a journal: one per line.
std::optional<int> journal_segments(const std::string& path, std::time_t& written) {
    const FileHandle file = open_journal(path, journal_limit, written);
    if (file == no_file) {
        return std::nullopt;
    }
    int lines = 0;
    bool ours = true;
    std::array<char, 4096> buffer{};
    for (;;) {
        const long got = read_some(file, buffer.data(), buffer.size());
        if (got <= 0) {
            ours = got == 0;
            break;
        }
        lines += static_cast<int>(std::count(buffer.data(), buffer.data() + got, '\n'));
    }
    close_file(file);
    return ours ? std::optional<int>(lines) : std::nullopt;
}

// The ids of the sessions whose lock or journal is in the folder.
std::set<std::string> session_ids(const std::string& folder) {
    std::set<std::string> ids;
    const std::string prefix = session_prefix;
    for (const std::string& name : names_in(folder, prefix)) {
        if (!name.starts_with(prefix)) {
            continue;
        }
        for (const std::string_view suffix : {lock_suffix, journal_suffix}) {
            if (name.ends_with(suffix) && name.size() > prefix.size() + suffix.size()) {
                ids.emplace(
                    name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
            }
        }
    }
    return ids;
}

// Keeps the journals of sessions that no longer hold their lock.
void keep_ended_sessions(const std::string& folder, std::vector<std::string>& found) {
    for (const std::string& id : session_ids(folder)) {
        const std::string session = in_folder(folder, session_prefix + id);
        const std::string lock = session + lock_suffix;
        const std::string journal = session + journal_suffix;
        int error = 0;
        const FileHandle held = take_lock(lock, false, error);
        // A running session holds its lock from before its journal exists
        // until after it is gone, so only a missing lock or a free one means
        // that the session has ended.
        if (held == no_file && error != ENOENT) {
            continue;
        }
        std::time_t written = 0;
        if (const auto segments = journal_segments(journal, written)) {
            if (*segments > 0) {
                if (const auto kept = keep_journal(folder, journal, written, error)) {
                    found.push_back(kept_line(*segments, *kept));
                }
            } else {
                remove_file(journal);
            }
        }
        if (held != no_file) {
            release_lock(lock, held);
        }
    }
}

// "linesketch: 3 segments were not saved", the start of every line that
// tells of unsaved segments.
std::string unsaved_words(int segment_count) {
    const std::string segments =
        segment_count == 1 ? "1 segment was" : std::to_string(segment_count) + " segments were";
    return "linesketch: " + segments + " not saved";
}

}  // namespace

std::string kept_folder_problem(const std::string& folder, const std::string& reason) {
    return "linesketch: unsaved drawings cannot be kept in " + shown_path(folder) + ": " +
           printable_name(reason) + "; only a save keeps this drawing";
}

std::string kept_line(int segment_count, const std::string& path) {
    return unsaved_words(segment_count) + "; kept in " + shown_kept_path(path);
}

std::unique_ptr<KeptDrawings> KeptDrawings::open(const std::string& folder,
                                                 std::vector<std::string>& found,
                                                 std::string& error) {
    std::string why;
    int problem = folder.empty() ? ENOENT : make_folders(folder);
    if (problem == 0) {
        problem = check_folder(folder, why);
    }
    if (problem != 0) {
        error = why.empty() ? error_text(problem) : why;
        return nullptr;
    }
    keep_ended_sessions(folder, found);
    for (int attempt = 0; attempt < most_attempts; ++attempt) {
        const std::string session = in_folder(folder, session_prefix + random_id());
        const std::string lock = session + lock_suffix;
        const FileHandle held = take_lock(lock, true, problem);
        if (held != no_file) {
            return std::unique_ptr<KeptDrawings>(
                new KeptDrawings(folder, lock, session + journal_suffix, held));
        }
        if (problem != EEXIST && problem != EWOULDBLOCK) {
            break;
        }
    }
    error = error_text(problem);
    return nullptr;
}

KeptDrawings::KeptDrawings(std::string folder, std::string lock, std::string journal,
                           std::intptr_t held)
    : folder_(std::move(folder)),
      lock_(std::move(lock)),
      journal_(std::move(journal)),
      held_(held) {}

KeptDrawings::~KeptDrawings() {
    if (picture_.empty()) {
        remove_file(journal_);
    }
    // With the lock gone, a journal left behind is the next start's to keep.
    release_lock(lock_, held_);
}

void KeptDrawings::table_changed(std::string_view picture, int segment_count) {
    if (segment_count == 0) {
        table_saved();
        return;
    }
    picture_ = picture;
    segment_count_ = segment_count;
    const FileResult written = replace_file(journal_, picture_);
    journal_current_ = written.ok;
    journal_error_ = written.reason;
}

void KeptDrawings::table_saved() {
    // A file holds the table now: a crash from here on loses nothing.
    picture_.clear();
    segment_count_ = 0;
    journal_current_ = true;
    remove_file(journal_);
}

std::optional<std::string> KeptDrawings::end_session() {
    if (picture_.empty()) {
        remove_file(journal_);
        return std::nullopt;
    }
    auto lost = [this](const std::string& why) {
        return unsaved_words(segment_count_) + " and could not be kept: " + shown_path(why);
    };
    if (!journal_current_) {
        const FileResult written = replace_file(journal_, picture_);
        if (!written.ok) {
            return lost(written.reason);
        }
    }
    int error = 0;
    const auto kept = keep_journal(folder_, journal_, std::time(nullptr), error);
    if (!kept) {
        return lost(journal_ + ": " + error_text(error));
    }
    picture_.clear();
    return kept_line(segment_count_, *kept);
}

}  // namespace linesketch
