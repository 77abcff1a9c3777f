// Reads arbitrary bytes as a picture file: either it reads, to at most a
// hundred segments on the grid that survive being written and read again, or
// it is refused at a line of the file. Opened under a name, it gives the
// same segments, or the one line that names the file (its control bytes
// shown as \xNN) and the place; a note when its colours will not be kept;
// and a file over the size limit is refused whatever it holds. Anything else
// aborts.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "editor/editor_state.h"
#include "editor/enter_picture.h"
#include "platform/printable_name.h"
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

bool shows_control_byte(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) {
            return true;
        }
    }
    return false;
}

// What opening the file under a name gives, against what reading it gives.
void check_opened(std::string_view bytes, const linesketch::PictureReadResult& read) {
    using namespace linesketch;
    // A name with a terminal's escape in it, as a file's name may have.
    constexpr std::string_view name = "pic\x1b[2J\x9b.bas";
    const std::string shown = printable_name(name);
    const OpenedPicture opened = read_named_picture(name, bytes);
    if (opened.error.has_value() != !read.ok() ||
        (opened.error && *opened.error != shown + ":" + read.error->text()) ||
        (opened.error && shows_control_byte(*opened.error))) {
        fail("opening a file says otherwise than reading it, or shows a control byte");
    }
    if (opened.note.has_value() != read.other_colour ||
        (opened.note && (!opened.note->starts_with(shown) || shows_control_byte(*opened.note)))) {
        fail("a file in other colours is opened without a note that names it");
    }
    if (opened.segments != read.segments) {
        fail("opening a file gives other segments than reading it");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace linesketch;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const PictureReadResult read = read_picture(bytes);
    check_opened(bytes, read);
    // Now and then the same file grown past the limit, which no reading saves.
    if (size > 0 && size < 256 && data[0] == '\n') {
        // Made once: the input goes in front of blank lines, and out again.
        static std::string large(picture_file_limit + 1, '\n');
        std::copy(bytes.begin(), bytes.end(), large.begin());
        const OpenedPicture opened = read_named_picture("large.bas", large);
        std::fill_n(large.begin(), bytes.size(), '\n');
        if (!opened.error || !opened.error->ends_with("larger than 1 MiB, not a picture file")) {
            fail("a file over the limit is opened");
        }
    }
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
