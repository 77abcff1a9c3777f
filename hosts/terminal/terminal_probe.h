#pragma once

#include <string_view>

namespace linesketch {

// What a terminal's answers to the start-up queries say: the kitty graphics
// query's reply, the size of its cells in pixels (CSI 6 ; height ; width t,
// 0 where it does not say), whether it has SGR-Pixels (CSI ? 1016 ; 1 or 2
// $ y), the largest sixel image it shows (xterm's graphics size: CSI ? 2 ;
// 0 ; width ; height S, 0 where it does not say), and the primary device
// attributes, whose 4 means sixel.
struct ProbeAnswers {
    bool kitty_graphics = false;
    bool sixel = false;
    // The attributes arrived: they come last, since every terminal answers
    // the queries in order.
    bool complete = false;
    int cell_width = 0;
    int cell_height = 0;
    // It knows SGR-Pixels (mode 1016): the mouse reported in pixels.
    bool sgr_pixels = false;
    int sixel_most_width = 0;
    int sixel_most_height = 0;
};
ProbeAnswers parse_probe_answers(std::string_view bytes);

// The bytes that ask: the kitty graphics query, the cell's size, whether
// the mouse can be reported in pixels, the largest sixel image, then the
// primary device attributes.
std::string_view probe_queries();

}  // namespace linesketch
