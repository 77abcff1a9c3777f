// Reads arbitrary bytes as a picture file: either it reads, to at most a
// hundred segments on the grid that survive being written and read again, or
// it is refused at a line of the file. Anything else aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "editor/editor_state.h"
#include "editor/enter_picture.h"
#include "save/picture_file.h"
#include "save/picture_reader.h"
#include "support/memory_file_system.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "broken rule: %s\n", what);
    std::abort();
}

bool on_grid(int value, int last) {
    return value >= 5 && value <= last && value % 5 == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace linesketch;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const PictureReadResult read = read_picture(bytes);
    if (!read.ok()) {
        // A line of the file: 1 to the number of line feeds plus one.
        std::size_t line_count = 1;
        for (const char byte : bytes) {
            line_count += byte == '\n' ? 1 : 0;
        }
        const int line = read.error->line;
        if (line < 1 || static_cast<std::size_t>(line) > line_count) {
            fail("refused at a line the file does not have");
        }
        if (read.error->message.empty() || !read.segments.empty() || read.other_colour) {
            fail("a refusal carries a picture or no reason");
        }
        return 0;
    }
    if (read.segments.size() > static_cast<std::size_t>(segment_capacity)) {
        fail("more than a hundred segments");
    }
    const SegmentTable table = segment_table(read.segments);
    std::string lines;
    for (const PictureSegment& s : read.segments) {
        if (!on_grid(s.x1, 315) || !on_grid(s.y1, 195) || !on_grid(s.x2, 315) ||
            !on_grid(s.y2, 195)) {
            fail("a point off the grid");
        }
        lines += picture_line(static_cast<float>(s.x1), static_cast<float>(s.y1),
                              static_cast<float>(s.x2), static_cast<float>(s.y2)) +
                 "\r\n";
    }
    testing::MemoryFileSystem files;
    if (!write_picture_file(files, "again.bas", table).ok || files.files.at("AGAIN.BAS") != lines) {
        fail("the save writes other than one picture line per segment");
    }
    const PictureReadResult again = read_picture(lines);
    if (!again.ok() || again.segments != read.segments || again.other_colour) {
        fail("a written picture reads back otherwise");
    }
    return 0;
}
