#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drawing_keeper.h"

namespace linesketch {

namespace kept_system {

// The folder of kept drawings, opened once when the session starts. Every
// file of the session is named within it, so that nothing done to the
// folder's path later (a link, another folder swapped in) reaches them.
struct Folder {
    std::string path;           // for the lines that tell of its files
    std::intptr_t handle = -1;  // a directory descriptor, or a handle on Windows
};

}  // namespace kept_system

// Where unsaved drawings are kept: $XDG_STATE_HOME/linesketch when that is an
// absolute path, else $HOME/.local/state/linesketch (on Windows
// %LOCALAPPDATA%\linesketch). Empty when neither names a place.
std::string kept_drawings_folder();

// Why kept_drawings_folder() names no place, in words for the line that
// says so: "LOCALAPPDATA is not an absolute path (AppData)".
std::string no_kept_drawings_folder();

// The line that says the folder cannot be used, and why.
std::string kept_folder_problem(const std::string& folder, const std::string& reason);

// The line that tells where a drawing was kept:
// "linesketch: 3 segments were not saved; kept in ~/.local/state/…/unsaved-….BAS"
// with the home folder as "~" and control bytes escaped. unsaved counts the
// segments no save holds; with none, the drawing differs from the saved one
// only in what it left out.
std::string kept_line(int unsaved, const std::string& path);

// A drawing that an earlier session kept, as the hosts list it.
struct KeptDrawing {
    std::string name;  // unsaved-20261225-031500.BAS, in the folder
    std::string when;  // 2026-12-25 03:15:00, the time its name holds
    int segments = 0;
    friend bool operator==(const KeptDrawing&, const KeptDrawing&) = default;
};

// A session's journal in the folder of kept drawings: while the session runs
// it holds the picture a save of the table would write, whenever the table
// is not the picture last saved (or opened). A lock held for the session's
// whole life tells a running session's journal from one whose session was
// killed, so that two sessions at once never touch each other's. The folder
// is opened once, and every file of the session is found within it.
class KeptDrawings final : public DrawingKeeper {
  public:
    // Called once when a session starts: makes the folder (mode 0700, and its
    // missing parents), checks that no other user can change it, and takes
    // this session's lock. The journals of sessions that never ended
    // (killed, crashed, the power gone) become kept drawings, one kept_line
    // each in found; a file named like a journal that is no picture this
    // program wrote is left where it is and named once in found. Null, with
    // the reason in error, where the folder cannot be made or used.
    // The drawings kept there before, the ones just kept among them, are
    // listed too (earlier()), from the same reading of the folder's names.
    static std::unique_ptr<KeptDrawings> open(const std::string& folder,
                                              std::vector<std::string>& found, std::string& error);

    // How many of the drawings kept before the session started earlier()
    // holds at most: the newest, each read to count its segments.
    static constexpr std::size_t earlier_limit = 10;

    KeptDrawings(const KeptDrawings&) = delete;
    KeptDrawings& operator=(const KeptDrawings&) = delete;
    // Lets the lock go. A journal still there is kept by the next start.
    ~KeptDrawings() override;

    void table_opened(std::string_view picture) override;
    void table_changed(std::string_view picture, int segment_count) override;
    void table_saved() override;

    // Takes over the newest drawing of earlier(): it becomes the session's
    // journal, so that a save or a clear removes it and an end before a
    // save keeps it again, under its own name while it is as it was. The
    // table as it stood is kept first, as the end of the session keeps it,
    // and its line goes where report_to says; where it cannot be kept whole
    // nothing is taken. One that another session took first is passed over.
    std::optional<std::string> take_over_kept() override;

    // The drawings that earlier sessions kept, newest first (by the time
    // their names hold), at most earlier_limit, less those taken over since.
    const std::vector<KeptDrawing>& earlier() const { return earlier_; }

    // How many drawings earlier sessions kept in the folder: those of
    // earlier() and the older ones, less those taken over since.
    std::size_t earlier_count() const { return earlier_count_; }

    // Where the session hears that it took a drawing over: its path, as
    // the lines show it, for the host's title.
    void taken_to(std::function<void(const std::string&)> taken);

    // Where the session hears, once each time it begins, that the journal
    // cannot be written, and what became of the table that a take-over put
    // aside: the host's way of telling what could not be done.
    void report_to(std::function<void(const std::string&)> report);

    // Called once when the session has ended and the display is given back:
    // a table that is not the picture last saved (or opened) becomes
    // unsaved-YYYYMMDD-HHMMSS.BAS in the folder, whole, and the line says so
    // (or what could not be kept, and why); otherwise the journal is removed
    // and there is nothing to say.
    std::optional<std::string> end_session();

    std::string journal_path() const;

  private:
    KeptDrawings(kept_system::Folder folder, std::string session, std::intptr_t held);

    // Makes the journal (and the saved picture it is told against) what the
    // table needs; 0 or the error, with the file in path.
    int write_journal(std::string& path);

    // Keeps the table as end_session does: the line to say, if any; in
    // whole whether the table as it stands is kept (or needs no keeping),
    // and in kept_as the name it is kept under.
    std::optional<std::string> keep_table(bool& whole, std::string& kept_as);

    kept_system::Folder folder_;
    std::string session_;      // "session-ID", the start of the session's names
    std::intptr_t held_ = -1;  // the lock: a descriptor, or a handle on Windows
    std::string baseline_;     // the picture last saved or opened
    std::string table_;        // the table's picture
    std::string journal_;      // what the journal on disk holds; empty for none
    std::string saved_;        // what the saved picture on disk holds; empty for none
    bool failing_ = false;     // the last write of the journal failed
    std::function<void(const std::string&)> report_;
    std::vector<KeptDrawing> earlier_;
    std::size_t earlier_count_ = 0;
    // The drawing taken over, by its kept name and as it was then: kept
    // again under that name while the table is still that.
    std::string taken_name_;
    std::string taken_picture_;
    std::function<void(const std::string&)> taken_;
};

}  // namespace linesketch
