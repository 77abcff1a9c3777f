#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace linesketch {

// Keeps the drawing that no save has written yet, so that however a session
// ends (Esc, a signal, a closed window, a crash) the segments are not lost.
// The editor tells it what the table holds; where and how it is kept is the
// host's business.
class DrawingKeeper {
  public:
    virtual ~DrawingKeeper() = default;

    // Called once before the first pass when the session opened a picture,
    // with the picture file a save of the table would write then: a table
    // that is that picture again holds nothing a save has not.
    virtual void table_opened(std::string_view /*picture*/) {}

    // Called after a pass that changed the segment table (a stored segment, a
    // clear, an undo or a redo), never for a cursor step, with the picture file a save of the
    // table would write now and the number of segments in it.
    virtual void table_changed(std::string_view picture, int segment_count) = 0;

    // Called when a save has written the table as it stands (the picture
    // of the last table_changed, or the opened one).
    virtual void table_saved() = 0;

    // Called for the host's reopen: takes over the newest drawing that an
    // earlier session kept, which the editor then opens as it opens a
    // picture file, the table as it stood kept first. The picture file,
    // or nothing where none is left (or the table could not be kept). The
    // keeper knows the table is that picture: no table_opened follows.
    virtual std::optional<std::string> take_over_kept() { return std::nullopt; }
};

}  // namespace linesketch
