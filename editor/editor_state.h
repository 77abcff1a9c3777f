#pragma once

#include <string>

#include "platform/key_text.h"
#include "save/segment_table.h"

namespace linesketch {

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
};

}  // namespace linesketch
