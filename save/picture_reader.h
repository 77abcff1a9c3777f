#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linesketch {

// The largest picture file the command line opens. A full picture saved by
// the editor is under 4 KB; the limit leaves ample room for hand-written
// spacing and blank lines while keeping a mistaken argument (a disk image, a
// log) from being read into memory.
inline constexpr std::size_t picture_file_limit = std::size_t{1} << 20;

// The longest line a picture file may hold, line end not counted.
inline constexpr std::size_t picture_line_limit = 1000;

// One segment as a picture file gives it: start and end point on the grid.
struct PictureSegment {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    friend bool operator==(const PictureSegment&, const PictureSegment&) = default;
};

// Where a picture file is first wrong: its line (1-based, blank lines
// counted) and what is wrong there, e.g. "not a LINE statement".
struct PictureReadError {
    int line = 0;
    std::string message;
    // "7: not a LINE statement": the caller puts the file's name and ": " before it.
    std::string text() const;
};

struct PictureReadResult {
    std::vector<PictureSegment> segments;  // in file order, at most 100
    // Some LINE statement named a colour other than 13, which the editor
    // does not keep: its segments are entered all the same.
    bool other_colour = false;
    std::optional<PictureReadError> error;  // set: segments and other_colour are empty
    bool ok() const { return !error.has_value(); }
};

// Reads the text of a picture file: what the save command writes, and what a
// person editing it would write.
//
// Each line is blank (spaces and tabs only) or one statement
//   LINE (x1, y1) - (x2, y2), c
// with spaces or tabs, or none, around every token, LINE in any case and
// ", c" optional. Numbers are plain decimal digits (leading zeros allowed, no
// sign, no point); x is 5..315 and y 5..195, each a multiple of 5; c is
// 0..255. Lines end in CR LF or LF, the last one may end in nothing. At most
// 100 statements. Anything else is refused at the first line that is wrong:
//   not a text file                      (a NUL byte)
//   line longer than 1000 characters
//   not a LINE statement
//   (7, 10) is not on the 5-pixel grid   (the first such point, as written)
//   (320, 10) is outside the cursor's range 5..315 x 5..195
//                                        (on the grid, but where no cursor goes)
//   colour 300 is not 0 to 255           (as written)
//   more than 100 segments               (at the 101st statement)
// A UTF-8 byte order mark before the first line is passed over. Time is
// linear in the size of the text and memory bounded whatever its size.
PictureReadResult read_picture(std::string_view bytes);

// What opening a picture file gives its user: the segments, or the one line
// that says why the file is not a picture ("PIC.BAS:7: not a LINE
// statement"), and a note when its colours will not be kept.
struct OpenedPicture {
    std::vector<PictureSegment> segments;
    std::optional<std::string> error;
    std::optional<std::string> note;
};

// Reads the whole content of the file called name, as the user named it.
OpenedPicture read_named_picture(std::string_view name, std::string_view bytes);

}  // namespace linesketch
