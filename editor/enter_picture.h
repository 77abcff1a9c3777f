#pragma once

#include <vector>

#include "editor/editor_state.h"
#include "platform/screen.h"
#include "save/picture_reader.h"

namespace linesketch {

// Called once after start_editor and before the first pass when the program
// opens a picture file: each segment, in file order, is plotted as a start
// point and a completing space would plot it (both points light blue, the
// line light green) and stored in the next slot. The cursor is then plotted
// again and the status text rewritten, so row 1 reads as at start-up. No
// start point is fixed and no message shown; a hundred segments leave the
// table full. Segments beyond the table's hundred slots are not entered (the
// reader never gives more).
void enter_segments(EditorState& state, Screen& screen,
                    const std::vector<PictureSegment>& segments);

// Each stored segment, slot 1 first, as a start point and a completing
// space plot it: both points light blue, the line light green.
void plot_segments(const SegmentTable& table, Screen& screen);

// The segment table that holds these segments in file order, slot 1 first;
// those beyond its hundred slots are left out.
SegmentTable segment_table(const std::vector<PictureSegment>& segments);

// And back: the segments slots 1..count hold, slot 1 first. The count may be
// one the table held before: a clear leaves the old slots as they were.
std::vector<PictureSegment> table_segments(const SegmentTable& table);
std::vector<PictureSegment> table_segments(const SegmentTable& table, float count);

}  // namespace linesketch
