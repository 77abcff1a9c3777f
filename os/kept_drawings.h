#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drawing_keeper.h"

namespace linesketch {

// Where unsaved drawings are kept: $XDG_STATE_HOME/linesketch when that is an
// absolute path, else $HOME/.local/state/linesketch. Empty when neither names
// a place.
std::string kept_drawings_folder();

// The line that says the folder cannot be used, and why.
std::string kept_folder_problem(const std::string& folder, const std::string& reason);

// The line that tells where a drawing was kept:
// "linesketch: 3 segments were not saved; kept in ~/.local/state/…/unsaved-….BAS"
// with the home folder as "~" and control bytes escaped.
std::string kept_line(int segment_count, const std::string& path);

// A session's journal in the folder of kept drawings: while the session runs
// it holds the picture a save of the table would write, whenever the table
// holds segments that no save has written. A lock held for the session's
// whole life tells a running session's journal from one whose session was
// killed, so that two sessions at once never touch each other's.
class KeptDrawings final : public DrawingKeeper {
  public:
    // Called once when a session starts: makes the folder (mode 0700, and its
    // missing parents) and takes this session's lock. The journals of sessions
    // that never ended (killed, crashed, the power gone) become kept drawings,
    // one kept_line each in found. Null, with the reason in error, where the
    // folder cannot be made or used.
    static std::unique_ptr<KeptDrawings> open(const std::string& folder,
                                              std::vector<std::string>& found, std::string& error);

    KeptDrawings(const KeptDrawings&) = delete;
    KeptDrawings& operator=(const KeptDrawings&) = delete;
    // Lets the lock go. A journal still there is kept by the next start.
    ~KeptDrawings() override;

    void table_changed(std::string_view picture, int segment_count) override;
    void table_saved() override;

    // Called once when the session has ended and the display is given back:
    // unsaved segments become unsaved-YYYYMMDD-HHMMSS.BAS in the folder and
    // the line says so (or why they could not be kept); otherwise the journal
    // is removed and there is nothing to say.
    std::optional<std::string> end_session();

    const std::string& journal_path() const { return journal_; }

  private:
    KeptDrawings(std::string folder, std::string lock, std::string journal, std::intptr_t held);

    std::string folder_;
    std::string lock_;
    std::string journal_;
    std::intptr_t held_ = -1;  // the lock: a descriptor, or a handle on Windows
    std::string picture_;      // the unsaved table's picture; empty when there is none
    int segment_count_ = 0;
    bool journal_current_ = true;  // the journal on disk holds picture_
    std::string journal_error_;    // why it does not, when it does not
};

}  // namespace linesketch
