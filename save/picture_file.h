#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "save/segment_table.h"

namespace linesketch {

// The one colour every line of a picture file names.
inline constexpr int picture_colour = 13;

// The picture file's line for one segment, without its line end:
// LINE ( 160 , 100 ) - ( 200 , 150 ), 13
std::string picture_line(float x1, float y1, float x2, float y2);

// Called by the save command: writes slots 1 to segment_count, one line each
// ending in 13 10, nothing before or after, and closes the file.
FileResult write_picture_file(FileSystem& files, std::string_view path,
                              const SegmentTable& segments);

// The whole picture file that write_picture_file writes for the table.
std::string picture_text(const SegmentTable& segments);

}  // namespace linesketch
