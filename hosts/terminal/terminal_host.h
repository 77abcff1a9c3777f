#pragma once

#include <memory>
#include <string>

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

// The host that draws in the terminal on standard input and output, named
// title while it runs. It takes the terminal in raw mode, on the alternate
// screen, with the mouse reported (in SGR form; in pixels where the
// terminal can and the picture is in pixels), and draws in the best mode
// the terminal's answers at start-up offer. Ctrl+Z and SIGTSTP stop the
// program as the shell's job control expects: the terminal is given back
// first and taken again when the program goes on. Where it cannot open,
// it returns nothing, says why in error and has sent nothing to the
// terminal.
std::unique_ptr<Host> open_terminal(const std::string& title, std::string& error);

}  // namespace linesketch
