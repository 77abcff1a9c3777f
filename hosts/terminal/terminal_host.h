#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "hosts/terminal/terminal_renderer.h"
#include "platform/host.h"

namespace linesketch {

// True when standard input and output are both a terminal, where the
// terminal host can run.
bool terminal_available();

// Why the terminal host cannot run here, in words for the line that refuses
// it: which of standard input and output is not a terminal, or a TERM that
// says the terminal cannot move its cursor (dumb, or none at all). Empty
// where it can run.
std::string terminal_problem();

// Opens the terminal on standard input and output: raw mode, the alternate
// screen, the mouse reported (in SGR form, in pixels where the terminal can
// and the picture is in pixels), the best picture mode the terminal answers
// for at start-up. On
// failure returns nothing, says why in error and has sent nothing to the
// terminal. title names the terminal's window while the program runs.
// Ctrl+Z and SIGTSTP stop the program as the shell's job control expects,
// with the terminal given back first and taken again when it goes on.
std::unique_ptr<Host> open_terminal(const std::string& title, std::string& error);

// What a terminal's answers to the start-up queries say: the kitty graphics
// query's reply, the size of its cells in pixels (CSI 6 ; height ; width t,
// 0 where it does not say), whether it has SGR-Pixels (CSI ? 1016 ; 1 or 2
// $ y), and the primary device attributes, whose 4 means sixel. complete once the attributes
// arrived: they come last, since every terminal answers them in order.
struct ProbeAnswers {
    bool kitty_graphics = false;
    bool sixel = false;
    bool complete = false;
    int cell_width = 0;
    int cell_height = 0;
    // It knows SGR-Pixels (mode 1016): the mouse reported in pixels.
    bool sgr_pixels = false;
};
ProbeAnswers parse_probe_answers(std::string_view bytes);

// The bytes that ask: the kitty graphics query, the cell's size, whether
// the mouse can be reported in pixels, then the primary device attributes.
std::string_view probe_queries();

}  // namespace linesketch
