#pragma once

// The escape sequences the terminal host sends, by what they do, and the
// writers the renderers build theirs with.

#include <array>
#include <charconv>
#include <string>
#include <string_view>

namespace linesketch::sequences {

// The window's title: pushed on the terminal's title stack before anything
// else is sent, popped when the terminal is given back; set between
// title_start and title_end.
inline constexpr std::string_view push_title = "\x1b[22;2t";
inline constexpr std::string_view pop_title = "\x1b[23;2t";
inline constexpr std::string_view title_start = "\x1b]2;";
inline constexpr std::string_view title_end = "\a";

// The title as the sequence that sets it. It may hold only printable
// characters: a file name typed into the prompt must not end the sequence
// early.
inline std::string title(std::string_view text) {
    std::string sequence(title_start);
    for (const char c : text) {
        sequence += (c >= 32 && c <= 126) ? c : '?';
    }
    sequence += title_end;
    return sequence;
}

// The alternate screen, which keeps the user's scrollback as it was, with
// the cursor hidden and no autowrap, cleared; and back to the main screen
// with the cursor and autowrap as a shell expects them.
inline constexpr std::string_view take_screen = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[2J";
inline constexpr std::string_view give_screen_back = "\x1b[?7h\x1b[?25h\x1b[?1049l";

inline constexpr std::string_view sgr_reset = "\x1b[0m";
inline constexpr std::string_view clear_screen = "\x1b[2J";
inline constexpr std::string_view erase_line = "\x1b[K";  // from the cursor to the line's end

// The mouse in SGR form, with buttons and their drags reported (1000,
// 1002, 1006), and off again in the other order.
inline constexpr std::string_view mouse_on = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
inline constexpr std::string_view mouse_off = "\x1b[?1016l\x1b[?1002l\x1b[?1000l\x1b[?1006l";
// Over a picture in pixels, the mouse in pixels where the terminal has
// SGR-Pixels; it takes the place of 1006, which must come back after it.
inline constexpr std::string_view pixels_on = "\x1b[?1016h";
inline constexpr std::string_view pixels_off = "\x1b[?1016l\x1b[?1006h";

// The screen and the mouse taken for the program, named by its title: at
// the start and again after every stop.
inline std::string screen_taken(std::string_view title_text) {
    std::string bytes(take_screen);
    bytes += title(title_text);
    bytes += mouse_on;
    return bytes;
}

// Ends whatever a write given up part way left open: CAN ends an escape
// sequence, ST a string, so that what follows is read as itself.
inline constexpr std::string_view end_cut_short = "\x18\x1b\\";

// Deletes every kitty image the program placed.
inline constexpr std::string_view kitty_delete_all = "\x1b_Ga=d,q=2\x1b\\";

// The start-up questions, in one round trip: the kitty graphics query
// (image 31, one pixel, only asked about), the cell's size in pixels (for a
// terminal whose window size leaves its pixels out), whether SGR-Pixels is
// known, the largest sixel image (xterm drops larger ones), then the
// primary device attributes, which every terminal answers and so end the
// wait. A kitty reply starts with the query's image.
inline constexpr std::string_view probes =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
    "\x1b[16t"
    "\x1b[?1016$p"
    "\x1b[?2;1;0S"
    "\x1b[c";
inline constexpr std::string_view kitty_reply = "\x1b_Gi=31;";

inline void append_int(std::string& out, long long value) {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), end);
}

// CUP to a 1-based row and column; the column is left out where it is 1.
inline void append_cursor_position(std::string& out, int row, int column) {
    out += "\x1b[";
    append_int(out, row);
    if (column != 1) {
        out += ';';
        append_int(out, column);
    }
    out += 'H';
}

}  // namespace linesketch::sequences
