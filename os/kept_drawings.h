#pragma once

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
    static std::unique_ptr<KeptDrawings> open(const std::string& folder,
                                              std::vector<std::string>& found, std::string& error);

    KeptDrawings(const KeptDrawings&) = delete;
    KeptDrawings& operator=(const KeptDrawings&) = delete;
    // Lets the lock go. A journal still there is kept by the next start.
    ~KeptDrawings() override;

    void table_opened(std::string_view picture) override;
    void table_changed(std::string_view picture, int segment_count) override;
    void table_saved() override;

    // Where the session hears, once each time it begins, that the journal
    // cannot be written: the host's way of telling what could not be done.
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

    kept_system::Folder folder_;
    std::string session_;      // "session-ID", the start of the session's names
    std::intptr_t held_ = -1;  // the lock: a descriptor, or a handle on Windows
    std::string baseline_;     // the picture last saved or opened
    std::string table_;        // the table's picture
    std::string journal_;      // what the journal on disk holds; empty for none
    std::string saved_;        // what the saved picture on disk holds; empty for none
    bool failing_ = false;     // the last write of the journal failed
    std::function<void(const std::string&)> report_;
};

}  // namespace linesketch
