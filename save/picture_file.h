#pragma once

#include <string>
#include <string_view>

#include "editor/editor_state.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace linesketch {

// The picture file's line for one segment, without its line end:
// LINE ( 160 , 100 ) - ( 200 , 150 ), 13
std::string picture_line(float x1, float y1, float x2, float y2);

// Called by the save command: writes slots 1 to segment_count, one line each
// ending in 13 10, nothing before or after, and closes the file.
FileResult write_picture_file(FileSystem& files, std::string_view path,
                              const SegmentTable& segments);

// The whole picture file that write_picture_file writes for the table.
std::string picture_text(const SegmentTable& segments);

// Called when the pass's key is "S" or "s": asks for a name, writes the
// picture to it with ".bas" appended and reports on row 1. A save that fails
// shows "NOT SAVED", says why on standard error and changes nothing else.
void save_picture(EditorState& state, Platform& platform);

}  // namespace linesketch
