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

}  // namespace linesketch
