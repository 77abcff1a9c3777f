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

// Opens the terminal on standard input and output: raw mode, the alternate
// screen, the best picture mode the terminal answers for at start-up. On
// failure returns nothing and says why in error.
// title names the terminal's window while the program runs.
std::unique_ptr<Host> open_terminal(const std::string& title, std::string& error);

// What a terminal's answers to the start-up queries say: the kitty graphics
// query's reply, and the primary device attributes, whose 4 means sixel.
// complete once the attributes arrived: they come last, since every terminal
// answers them in order.
struct ProbeAnswers {
    bool kitty_graphics = false;
    bool sixel = false;
    bool complete = false;
};
ProbeAnswers parse_probe_answers(std::string_view bytes);

// The bytes that ask: the kitty graphics query, then the primary device
// attributes.
std::string_view probe_queries();

}  // namespace linesketch
