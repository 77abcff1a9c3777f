#pragma once

#include <cstdint>
#include <string>

#include "platform/key_text.h"
#include "save/segment_table.h"

namespace linesketch {

// What the status text last wrote: the numbers, where its parts after the
// x start ("  Y: ", the y and the closing spaces) and the screen's text
// revision just after. Every pass rewrites the status text; while its cells
// read as they were left, a part with the same text in the same column
// would be written just as it stands, so only the parts that change are
// written. -1 never is a cursor position.
struct StatusShown {
    float x = -1;
    float y = -1;
    int y_label_column = 0;
    int y_column = 0;
    int blank_column = 0;
    std::uint64_t text_revision = 0;
    // False until a status text is written whole on row 1.
    bool placed = false;
    // The cells beyond it, to column 40, were blank then too.
    bool blank_beyond = false;
    // The last column the status text covers: the five closing spaces end it.
    int end_column() const { return blank_column + 4; }
};

// All the state of one run. Numbers are single precision and always whole;
// -1 in the anchor and end fields means there is no such point, which lies
// off the screen, so plotting it shows nothing.
struct EditorState {
    float cursor_x = 160;
    float cursor_y = 100;
    float prev_x = 160;  // the cursor at its last repaint
    float prev_y = 100;
    float anchored = 0;  // 1 while a start point waits for its end point
    float anchor_x = -1;
    float anchor_y = -1;
    float end_x = -1;
    float end_y = -1;
    float cursor_color = 0;
    SegmentTable segments;
    KeyText key;
    std::string file_name;  // only while the save prompt runs
    float prompt_column = 0;
    // The column of the closing colon of the message standing on row 1, 0
    // when none does: a shorter message blanks what a longer one left.
    int message_end = 0;
    StatusShown status_shown;
};

}  // namespace linesketch
