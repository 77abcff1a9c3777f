#pragma once

#include <string>
#include <vector>

#include "hosts/terminal/terminal_renderer.h"

namespace linesketch {

// The lines of the keys' help as the terminal shows them on F1: a title,
// the editor's keys, the terminal's own, the drawings earlier sessions kept
// (kept_help_lines) and how to close it, each at most 38 columns.
std::vector<std::string> terminal_help_lines();

// Appends the bytes that draw the help as a box of the terminal's own text
// in the middle of the picture's cells (picture), over whatever the picture
// shows there, moved into the terminal where it would stand out of it and
// cut to the terminal's size where it is smaller. In kitty mode a plain
// image under the text (and over the picture, which lies below the text)
// gives the box its colour. Ends with the SGR reset.
void append_terminal_help(std::string& out, TerminalMode mode, const TerminalSize& size,
                          const CellRect& picture);
// The same in the middle of the terminal.
void append_terminal_help(std::string& out, TerminalMode mode, const TerminalSize& size);

}  // namespace linesketch
