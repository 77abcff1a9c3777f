/*
 * Plays terminal output into a grid of character cells and an RGB picture, and lists as problems
 * what it does not accept. The emulator's feed cuts the bytes into characters and escape sequences
 * and hands them to put, csi, apc and dcs, which share the cursor, the current colours and the
 * pending wrap. Sixel images are painted at once into one pixel layer, while kitty images are kept
 * by id and laid over that layer when the picture is asked for. The other decoders turn a grid
 * into pixels, or a sixel or kitty body into an image.
 */
#include "support/terminal_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <utility>

namespace linesketch::testing {
namespace {

// Its upper half shows the foreground and its lower half the background, so one cell can carry two
// pixels.
constexpr char32_t upper_half_block = U'\u2580';

// Keeps empty parts: "1;;3" gives "1", "" and "3", and an empty text gives one empty part, so
// callers may read the first part without a check. The parts are views into text and must not
// outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// A decimal parameter; fallback where it is empty or not a number.
int number(std::string_view text, int fallback) {
    // Nine digits stay below 1,000,000,000, which fits a 32-bit int, so the sum below cannot
    // overflow.
    if (text.empty() || text.size() > 9) {
        return fallback;
    }
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return fallback;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// xterm's own 16 colours, which a terminal may set otherwise: tmux writes
// them for colours it has no better way to give.
constexpr std::array<Rgb, 16> basic_colours = {{
    {0, 0, 0},
    {205, 0, 0},
    {0, 205, 0},
    {205, 205, 0},
    {0, 0, 238},
    {205, 0, 205},
    {0, 205, 205},
    {229, 229, 229},
    {127, 127, 127},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {92, 92, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};

// The xterm 256-colour palette, worked out here on its own rather than taken
// from the renderers, so that a mistake there shows.
Rgb colour_256(int index) {
    if (index < 16) {
        return basic_colours[static_cast<std::size_t>(std::max(index, 0))];
    }
    if (index >= 232) {
        // The 24 greys climb in steps of 10, from 8 at index 232 to 238 at index 255. A higher
        // index is taken as 255.
        const auto level = static_cast<std::uint8_t>(8 + 10 * (std::min(index, 255) - 232));
        return {level, level, level};
    }
    // The six levels of the colour cube are 0, 95, 135, 175, 215 and 255: the first step is wider
    // than the others.
    const auto level = [](int step) {
        return static_cast<std::uint8_t>(step == 0 ? 0 : 55 + 40 * step);
    };
    // The cube counts in base 6 with red as the highest digit. Index 110 gives n = 94, whose
    // digits 2, 3 and 4 make {135, 175, 215}.
    const int n = index - 16;
    return {level(n / 36), level(n / 6 % 6), level(n % 6)};
}

std::uint8_t from_percent(int percent) {
    // Adding 50 before the division rounds to the nearest value: 50 percent gives 12800 / 100 =
    // 128, where plain division would give 127.
    return static_cast<std::uint8_t>((std::clamp(percent, 0, 100) * 255 + 50) / 100);
}

void append_utf8(std::string& out, char32_t code) {
    const auto c = static_cast<std::uint32_t>(code);
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // The lead byte takes the bits above the low six and the next byte takes those six: U+00E9
        // becomes C3 A9. The longer forms below add further groups of six in the same way.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    // Padding ends up here too, so decode_base64 must deal with '=' before it asks for a value.
    return -1;
}

// Strict: whole groups of four, padding only at the very end.
bool decode_base64(std::string_view text, std::vector<std::uint8_t>& bytes) {
    // An empty text passes and yields no bytes. On failure the groups already decoded stay in
    // bytes, so a caller must drop them.
    if (text.size() % 4 != 0) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t v = 0;
        int pads = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=') {
                // Padding may stand only in the third and fourth places of the last group, since a
                // single digit holds too few bits for a byte.
                if (i + 4 != text.size() || k < 2) {
                    return false;
                }
                ++pads;
                v <<= 6;
                continue;
            }
            const int value = base64_value(c);
            // A digit after padding, as in "AB=C", is refused along with characters outside the
            // alphabet.
            if (value < 0 || pads > 0) {
                return false;
            }
            v = (v << 6) | static_cast<std::uint32_t>(value);
        }
        // Four digits fill 24 bits, and each pad takes one byte off the end. "TQ==" gives 19 and
        // 16, so v is 0x4D0000 and just the byte 0x4D is kept.
        bytes.push_back(static_cast<std::uint8_t>(v >> 16));
        if (pads < 2) {
            bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        }
        if (pads < 1) {
            bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        }
    }
    return true;
}

// Returns a copy rather than a reference, because the fallback is often a temporary that ends with
// the call.
std::string value_of(const std::map<std::string, std::string>& keys, const std::string& key,
                     const std::string& fallback = "") {
    const auto it = keys.find(key);
    return it == keys.end() ? fallback : it->second;
}

}  // namespace

// painted takes its length from pixels, so pixels must be declared before it in the class: members
// are initialised in the order of their declaration.
RgbImage::RgbImage(int w, int h, Rgb fill)
    : width(w),
      height(h),
      pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill),
      painted(pixels.size(), false) {}

// Blanks at the end of the row are kept, so the text has one character for each column, though not
// one byte.
std::string TerminalGrid::text(int row) const {
    std::string out;
    for (int column = 0; column < columns; ++column) {
        append_utf8(out, at(row, column).code);
    }
    return out;
}

// Negative sizes count as 0. The pixel layer covers the whole grid, so 80 columns of 8 pixels make
// it 640 wide, and all image positions are measured in these pixels.
TerminalEmulator::TerminalEmulator(int columns, int rows, int cell_width, int cell_height)
    : cell_width_(cell_width),
      cell_height_(cell_height),
      sixel_paint_(std::max(columns, 0) * cell_width, std::max(rows, 0) * cell_height) {
    grid_.columns = std::max(columns, 0);
    grid_.rows = std::max(rows, 0);
    grid_.cells.assign(
        static_cast<std::size_t>(grid_.columns) * static_cast<std::size_t>(grid_.rows),
        TerminalCell{U' ', default_foreground, default_background});
}

// The limit is on the whole list, not on each kind. decode_sixel and decode_kitty append to the
// same list directly, so their entries count towards the 20 but are not held back by it.
void TerminalEmulator::problem(std::string what) {
    // Many of one kind say no more than a few.
    if (problems_.size() < 20) {
        problems_.push_back(std::move(what));
    }
}

// The bytes may be cut anywhere between calls. An unfinished sequence or character stays in
// pending_ and is parsed again from its start once more bytes arrive.
void TerminalEmulator::feed(std::string_view bytes) {
    pending_.append(bytes);
    // A view into pending_, as are the pieces passed to the handlers. pending_ must therefore stay
    // unchanged until the loop is done, and a handler must copy what it keeps.
    const std::string_view s = pending_;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == 0x1B) {
            if (i + 1 >= s.size()) {
                break;
            }
            const char kind = s[i + 1];
            if (kind == '[') {
                std::size_t end = i + 2;
                // A control sequence runs up to its first byte from 0x40 to 0x7E: ESC [ 3 1 m
                // gives the parameters "31" and the final 'm'.
                while (end < s.size() && (static_cast<unsigned char>(s[end]) < 0x40 ||
                                          static_cast<unsigned char>(s[end]) > 0x7E)) {
                    ++end;
                }
                if (end >= s.size()) {
                    break;
                }
                csi(s.substr(i + 2, end - i - 2), s[end]);
                i = end + 1;
            } else if (kind == '_' || kind == 'P') {
                const std::size_t end = s.find("\x1b\\", i + 2);
                if (end == std::string_view::npos) {
                    break;
                }
                const std::string_view body = s.substr(i + 2, end - i - 2);
                if (kind == '_') {
                    apc(body);
                } else {
                    dcs(body);
                }
                i = end + 2;
            } else {
                problem(std::string("an escape sequence ESC ") + kind);
                i += 2;
            }
            continue;
        }
        if (c == '\n') {
            // A newline returns to column 0 as well as moving down, so captured lines that end in
            // a bare newline start at the left edge.
            line_feed();
            column_ = 0;
            ++i;
            continue;
        }
        if (c == '\r') {
            column_ = 0;
            wrap_pending_ = false;
            ++i;
            continue;
        }
        if (c < 0x20 || c == 0x7F) {
            problem("control character " + std::to_string(c));
            ++i;
            continue;
        }
        std::size_t length = 1;
        char32_t code = c;
        // The tests run from the highest lead byte down, and the mask strips the length bits. E2
        // means three bytes and starts the code at 2; the following 96 and 80 add six bits each
        // and give U+2580.
        if (c >= 0xF0) {
            length = 4;
            code = c & 0x07U;
        } else if (c >= 0xE0) {
            length = 3;
            code = c & 0x0FU;
        } else if (c >= 0xC0) {
            length = 2;
            code = c & 0x1FU;
        } else if (c >= 0x80) {
            problem("a stray UTF-8 continuation byte");
            ++i;
            continue;
        }
        // The character is cut off at the end of the input, so it waits in pending_ for its other
        // bytes.
        if (i + length > s.size()) {
            break;
        }
        for (std::size_t k = 1; k < length; ++k) {
            code = (code << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3FU);
        }
        put(code);
        i += length;
    }
    // Removes just what was handled. After a break, i still points at the start of the unfinished
    // piece.
    pending_.erase(0, i);
}

// Leaves the column alone; callers that want a new line set it to 0 themselves. row_ can come to
// rest one past the last row, so code that indexes the grid must check it first.
void TerminalEmulator::line_feed() {
    wrap_pending_ = false;
    // Below the last row the next character scrolls; a capture's final
    // newline alone does not.
    row_ = std::min(row_ + 1, grid_.rows);
}

// Every code takes one cell. After the last column the cursor stays put and the wrap waits for the
// next character, so a full row followed by a newline moves down one row, not two. With autowrap
// off, the next character overwrites the last column.
void TerminalEmulator::put(char32_t code) {
    if (grid_.columns == 0 || grid_.rows == 0) {
        problem("a character on a terminal without cells");
        return;
    }
    if (wrap_pending_) {
        wrap_pending_ = false;
        if (autowrap_) {
            column_ = 0;
            line_feed();
        }
    }
    if (row_ >= grid_.rows) {
        problem("the terminal scrolled");
        // One row is enough, as row_ is at most one past the end. The ranges overlap, which
        // std::move allows here because the destination starts before the source.
        std::move(grid_.cells.begin() + grid_.columns, grid_.cells.end(), grid_.cells.begin());
        // The row that comes in takes the current colours, not the defaults.
        std::fill(grid_.cells.end() - grid_.columns, grid_.cells.end(),
                  TerminalCell{U' ', foreground_, background_});
        row_ = grid_.rows - 1;
    }
    grid_.cells[static_cast<std::size_t>(row_) * static_cast<std::size_t>(grid_.columns) +
                static_cast<std::size_t>(column_)] = {code, foreground_, background_};
    if (column_ == grid_.columns - 1) {
        wrap_pending_ = true;
    } else {
        ++column_;
    }
}

void TerminalEmulator::csi(std::string_view params, char final) {
    // Of the '?' modes, only 7 (autowrap) has an effect. Others, such as hiding the cursor with
    // ?25l, are accepted in silence, and one sequence may list several modes.
    if (!params.empty() && params.front() == '?') {
        if (final == 'h' || final == 'l') {
            for (const std::string_view mode : split(params.substr(1), ';')) {
                if (number(mode, 0) == 7) {
                    autowrap_ = final == 'h';
                }
            }
            return;
        }
        problem("CSI ?" + std::string(params) + final);
        return;
    }
    const std::vector<std::string_view> list = split(params, ';');
    switch (final) {
        case 'H':
        case 'f': {
            // Positions count from 1 and a missing number means 1, so ESC [ H goes to the top left
            // corner.
            const int row = number(list[0], 1);
            const int column = list.size() > 1 ? number(list[1], 1) : 1;
            if (row < 1 || row > grid_.rows || column < 1 || column > grid_.columns) {
                problem("a cursor position off the terminal: " + std::string(params));
            }
            // A position off the grid is reported above and then pulled to the nearest cell. The
            // inner max keeps the upper bound at 1 or more for a grid without cells, since
            // std::clamp needs its bounds in order.
            row_ = std::clamp(row, 1, std::max(grid_.rows, 1)) - 1;
            column_ = std::clamp(column, 1, std::max(grid_.columns, 1)) - 1;
            wrap_pending_ = false;
            return;
        }
        case 'C':
            // A missing count or 0 moves by one column. The move stops at the last column and does
            // not wrap.
            column_ = std::min(column_ + std::max(number(list[0], 1), 1), grid_.columns - 1);
            wrap_pending_ = false;
            return;
        case 'J':
            if (number(list[0], 0) == 2) {
                std::fill(grid_.cells.begin(), grid_.cells.end(),
                          TerminalCell{U' ', foreground_, background_});
                // As in kitty, clearing the screen takes the images too.
                sixel_paint_ = RgbImage(sixel_paint_.width, sixel_paint_.height);
                // The images are hidden but their data stays, so a later placement by id can show
                // them again without sending them anew.
                for (auto& [id, image] : kitty_images_) {
                    image.placed = false;
                }
                return;
            }
            break;
        case 'K':
            // Clears from the cursor's own cell to the end of the row. The row test is needed
            // because a newline on the last row leaves row_ below the grid.
            if (number(list[0], 0) == 0 && row_ < grid_.rows) {
                for (int column = column_; column < grid_.columns; ++column) {
                    grid_.cells[static_cast<std::size_t>(row_) *
                                    static_cast<std::size_t>(grid_.columns) +
                                static_cast<std::size_t>(column)] = {U' ', foreground_,
                                                                     background_};
                }
                return;
            }
            break;
        case 'm':
            sgr(params);
            return;
        default:
            break;
    }
    // Reached by each break above: an unknown final byte, but also J or K with a parameter that is
    // not handled.
    problem("CSI " + std::string(params) + final);
}

// The parameters act from left to right and the colours hold for all later characters. "0;31;44"
// resets both colours, then sets the foreground to {205, 0, 0} and the background to {0, 0, 238}.
void TerminalEmulator::sgr(std::string_view params) {
    const std::vector<std::string_view> list = split(params, ';');
    for (std::size_t k = 0; k < list.size(); ++k) {
        const std::string_view param = list[k];
        if (param.find(':') != std::string_view::npos) {
            // ITU form: 38:2:[colour space]:r:g:b or 38:5:n.
            const std::vector<std::string_view> sub = split(param, ':');
            const int which = number(sub[0], -1);
            if ((which == 38 || which == 48) && sub.size() >= 3) {
                Rgb colour;
                if (number(sub[1], -1) == 5) {
                    colour = colour_256(number(sub[2], 0));
                } else if (number(sub[1], -1) == 2 && sub.size() >= 5) {
                    // The colour space is optional, so the count of parts tells where red is.
                    // 38:2:10:20:30 has five parts and red at 2; 38:2::10:20:30 has six, one of
                    // them empty, and red at 3.
                    const std::size_t first = sub.size() >= 6 ? 3 : 2;
                    colour = {static_cast<std::uint8_t>(number(sub[first], 0)),
                              static_cast<std::uint8_t>(number(sub[first + 1], 0)),
                              static_cast<std::uint8_t>(number(sub[first + 2], 0))};
                } else {
                    problem("SGR " + std::string(param));
                    continue;
                }
                (which == 38 ? foreground_ : background_) = colour;
            }
            // Other parameters with colons, such as 4:3 for an underline style, are passed over
            // without a report.
            continue;
        }
        // An empty parameter means 0, the reset, so ESC [ m restores the default colours. Text
        // that is no number gives -1 and ends in the last branch.
        const int n = number(param, param.empty() ? 0 : -1);
        if (n == 0) {
            foreground_ = default_foreground;
            background_ = default_background;
        } else if ((n >= 1 && n <= 9) || (n >= 21 && n <= 29)) {
            // Bold, underline and the like change no colour here.
        } else if (n >= 30 && n <= 37) {
            foreground_ = basic_colours[static_cast<std::size_t>(n - 30)];
        } else if (n >= 90 && n <= 97) {
            // The bright colours fill the upper half of the table: 90 - 82 = 8 up to 97 - 82 = 15.
            // The background codes use 92 for the same reason.
            foreground_ = basic_colours[static_cast<std::size_t>(n - 82)];
        } else if (n >= 40 && n <= 47) {
            background_ = basic_colours[static_cast<std::size_t>(n - 40)];
        } else if (n >= 100 && n <= 107) {
            background_ = basic_colours[static_cast<std::size_t>(n - 92)];
        } else if (n == 39) {
            foreground_ = default_foreground;
        } else if (n == 49) {
            background_ = default_background;
        } else if ((n == 38 || n == 48) && k + 2 < list.size() && number(list[k + 1], -1) == 5) {
            (n == 38 ? foreground_ : background_) = colour_256(number(list[k + 2], 0));
            // Steps over the 5 and the index, and the loop's own ++k moves on from there. Without
            // this the 31 in 38;5;31 would be read again as a red foreground.
            k += 2;
        } else if ((n == 38 || n == 48) && k + 4 < list.size() && number(list[k + 1], -1) == 2) {
            Rgb colour;
            colour.r = static_cast<std::uint8_t>(number(list[k + 2], 0));
            colour.g = static_cast<std::uint8_t>(number(list[k + 3], 0));
            colour.b = static_cast<std::uint8_t>(number(list[k + 4], 0));
            (n == 38 ? foreground_ : background_) = colour;
            k += 4;
        } else {
            problem("SGR " + std::string(params));
            // Gives up on the rest of the list, as it is unclear how many parameters belong to the
            // unknown one. Colours already set by earlier parameters stay.
            return;
        }
    }
}

void TerminalEmulator::apc(std::string_view body) {
    if (body.empty() || body.front() != 'G') {
        problem("an APC that is no kitty graphics command");
        return;
    }
    body.remove_prefix(1);
    const std::size_t semicolon = body.find(';');
    // Without a semicolon the position is npos, and substr then takes the whole body as control
    // data, as for a deletion that has no payload.
    const std::string_view control = body.substr(0, semicolon);
    const std::string_view payload =
        semicolon == std::string_view::npos ? std::string_view{} : body.substr(semicolon + 1);
    std::map<std::string, std::string> keys;
    for (const std::string_view pair : split(control, ',')) {
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) {
            problem("a kitty key without a value: " + std::string(pair));
            continue;
        }
        // The strings are copied because the keys of a first chunk must outlast this call. If a
        // key comes twice, the later value wins.
        keys[std::string(pair.substr(0, equals))] = std::string(pair.substr(equals + 1));
    }
    largest_chunk_ = std::max(largest_chunk_, payload.size());
    if (payload.size() > 4096) {
        problem("a kitty chunk of more than 4096 bytes");
    }
    const bool more = value_of(keys, "m", "0") == "1";
    // While an image is incomplete, each graphics command counts as its next chunk. The first
    // chunk's keys describe the whole image; later ones add payload until one comes without m=1.
    // Chunks with m=1, m=1 and m=0 thus lead to a single kitty_command.
    if (kitty_more_) {
        for (const auto& [key, value] : keys) {
            if (key != "m" && key != "q") {
                problem("a later kitty chunk with the key " + key);
            }
        }
        kitty_payload_.append(payload);
        if (!more) {
            // The base64 is decoded after the chunks are joined, so a chunk may end in the middle
            // of a group of four.
            kitty_more_ = false;
            kitty_command(kitty_keys_, kitty_payload_);
        }
        return;
    }
    if (value_of(keys, "q") != "2") {
        problem("a kitty command without q=2, which the terminal may answer");
    }
    if (more) {
        kitty_keys_ = std::move(keys);
        kitty_payload_.assign(payload);
        kitty_more_ = true;
        return;
    }
    kitty_command(keys, payload);
}

// Runs one complete command. "t" stores an image and stops, "T" stores it and goes on to the
// placement below, "p" goes straight to the placement, and "d" deletes and returns. Without an
// action the command counts as "t".
void TerminalEmulator::kitty_command(const std::map<std::string, std::string>& keys,
                                     std::string_view payload) {
    const std::string action = value_of(keys, "a", "t");
    const auto id = static_cast<std::uint32_t>(number(value_of(keys, "i"), 0));
    if (action == "t" || action == "T") {
        if (id == 0) {
            problem("a kitty image without an id cannot be deleted");
        }
        // Sending an id again replaces the image held under it and takes the old one off the
        // screen, until a placement shows the new one.
        KittyImage& stored = kitty_images_[id];
        stored.image = decode_kitty(keys, payload, problems_);
        stored.placed = false;
        if (action == "t") {
            return;
        }
    } else if (action != "p") {
        if (action != "d") {
            problem("the kitty action " + action);
            return;
        }
        const std::string what = value_of(keys, "d", "a");
        if (what == "a" || what == "A") {
            for (auto it = kitty_images_.begin(); it != kitty_images_.end();) {
                // Must be read before placed is cleared on the next line. "a" just hides the
                // images; "A" also drops the data of those that were showing, while images not on
                // the screen stay stored.
                const bool erase = it->second.placed && what == "A";
                it->second.placed = false;
                it = erase ? kitty_images_.erase(it) : std::next(it);
            }
        } else if (what == "i" || what == "I") {
            // Deleting an id that is not held is no problem. "i" hides the image and keeps its
            // data, and "I" drops the data whether or not the image was showing.
            const auto it = kitty_images_.find(id);
            if (it != kitty_images_.end()) {
                it->second.placed = false;
                if (what == "I") {
                    kitty_images_.erase(it);
                }
            }
        } else {
            problem("the kitty deletion d=" + what);
        }
        return;
    }
    const auto it = kitty_images_.find(id);
    if (it == kitty_images_.end()) {
        problem("a kitty placement of an image it does not hold");
        return;
    }
    const int x_offset = number(value_of(keys, "X", "0"), 0);
    const int y_offset = number(value_of(keys, "Y", "0"), 0);
    if (x_offset >= cell_width_ || y_offset >= cell_height_) {
        problem("a kitty offset beyond its cell");
    }
    if (value_of(keys, "C") != "1") {
        problem("a kitty placement without C=1 moves the cursor");
    }
    KittyImage& placed = it->second;
    // An image has one position, so placing it again moves it. The offset is in pixels within the
    // cursor's cell: column 3 with cells 8 wide and X=2 gives x = 26.
    placed.placed = true;
    placed.x = column_ * cell_width_ + x_offset;
    placed.y = row_ * cell_height_ + y_offset;
    if (placed.x + placed.image.width > sixel_paint_.width ||
        placed.y + placed.image.height > sixel_paint_.height) {
        problem("a kitty image beyond the window");
    }
    // Records each drawing in order with its place and size, whether or not it is still showing
    // later. 'k' marks kitty and 's' sixel.
    drawn_.push_back({'k', placed.x, placed.y, placed.image.width, placed.image.height});
}

void TerminalEmulator::dcs(std::string_view body) {
    const std::size_t q = body.find('q');
    // Before the q there may be just numbers and semicolons; other letters there mean a different
    // kind of device control string.
    if (q == std::string_view::npos ||
        body.substr(0, q).find_first_not_of("0123456789;") != std::string_view::npos) {
        problem("a DCS that is no sixel image");
        return;
    }
    const SixelImage sixel = decode_sixel(body, problems_);
    const int x0 = column_ * cell_width_;
    const int y0 = row_ * cell_height_;
    for (int y = 0; y < sixel.image.height; ++y) {
        for (int x = 0; x < sixel.image.width; ++x) {
            // Pixels that the data left unpainted are skipped, so what was painted there earlier
            // shows through.
            if (!sixel.image.painted[sixel.image.index(x, y)]) {
                continue;
            }
            if (x0 + x >= sixel_paint_.width || y0 + y >= sixel_paint_.height) {
                problem("a sixel image beyond the window");
                continue;
            }
            sixel_paint_.set(x0 + x, y0 + y, sixel.image.at(x, y));
        }
    }
    drawn_.push_back({'s', x0, y0, sixel.raster_width, sixel.raster_height});
    // The cursor goes to the row below the image; from the last row that
    // scrolls.
    const int last_row = (y0 + 6 * sixel.sixel_rows - 1) / cell_height_;
    // The row is found from the bands of six pixels, not from the announced height. With y0 = 16,
    // three bands and cells 16 high, the last pixel is 33, in row 2, and the cursor goes to row 3.
    // The column stays as it was.
    if (sixel.sixel_rows > 0 && last_row + 1 >= grid_.rows) {
        problem("a sixel image down to the last row scrolls the terminal");
    }
    row_ = std::min(last_row + 1, grid_.rows - 1);
    wrap_pending_ = false;
}

// Works on a copy, so it can be called between feeds without changing them. Placed kitty images
// cover sixel paint even where the sixel came later, and parts beyond the right or bottom edge are
// cut off.
RgbImage TerminalEmulator::picture() const {
    RgbImage out = sixel_paint_;
    for (const auto& [id, stored] : kitty_images_) {
        if (!stored.placed) {
            continue;
        }
        for (int y = 0; y < stored.image.height; ++y) {
            for (int x = 0; x < stored.image.width; ++x) {
                if (stored.x + x < out.width && stored.y + y < out.height) {
                    out.set(stored.x + x, stored.y + y, stored.image.at(x, y));
                }
            }
        }
    }
    return out;
}

// Returns the grid alone: problems and images go with the local terminal, and a sequence still
// unfinished at the end is dropped.
TerminalGrid decode_cells(std::string_view bytes, int columns, int rows) {
    TerminalEmulator terminal(columns, rows);
    terminal.feed(bytes);
    return terminal.grid();
}

// Each cell becomes two pixels, one above the other: grid row 3 fills pixel rows 6 and 7. A cell
// with any code but the half block counts as its background in both, so letters leave no trace.
RgbImage cells_to_halves(const TerminalGrid& grid) {
    RgbImage out(grid.columns, 2 * grid.rows);
    for (int row = 0; row < grid.rows; ++row) {
        for (int column = 0; column < grid.columns; ++column) {
            const TerminalCell& cell = grid.at(row, column);
            out.set(column, 2 * row,
                    cell.code == upper_half_block ? cell.foreground : cell.background);
            out.set(column, 2 * row + 1, cell.background);
        }
    }
    return out;
}

// Enlarges each half cell to a block of one colour. With halves of 8 by 8, the pixel at (17, 9)
// takes its colour from the half at (2, 1).
RgbImage cells_to_pixels(const TerminalGrid& grid, int half_width, int half_height) {
    const RgbImage halves = cells_to_halves(grid);
    RgbImage out(halves.width * half_width, halves.height * half_height);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            out.set(x, y, halves.at(x / half_width, y / half_height));
        }
    }
    return out;
}

// Walks the data once with a current colour, a column x and a band of six rows. The size is
// settled at the end, since the data may paint beyond what it announced. Errors go to problems and
// the walk continues, so the result holds whatever could be read.
SixelImage decode_sixel(std::string_view body, std::vector<std::string>& problems) {
    SixelImage out;
    const std::size_t q = body.find('q');
    if (q == std::string_view::npos) {
        problems.emplace_back("a sixel image without q");
        return out;
    }
    std::map<int, Rgb> registers;
    int colour = -1;
    int x = 0;
    int band = 0;
    bool any = false;
    // Painted pixels, grown as the data reaches them.
    std::vector<std::vector<std::pair<bool, Rgb>>> rows;
    std::size_t i = q + 1;
    // Reads at i and leaves i on the first byte that is no digit. Without digits i does not move
    // and the fallback is returned.
    const auto read_number = [&](int fallback) {
        const std::size_t start = i;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
            ++i;
        }
        return number(body.substr(start, i - start), fallback);
    };
    const auto paint = [&](char sixel, int count) {
        // A sixel is six bits above '?', the lowest bit being the top pixel. 'B' is 3 and paints
        // the top two; '~' is 63 and paints all six; '?' paints none but still moves x, so it
        // needs no defined colour.
        const int bits = sixel - '?';
        if (bits != 0 && registers.find(colour) == registers.end()) {
            problems.emplace_back("sixels in a colour never defined");
        }
        const Rgb rgb = registers[colour];
        for (int k = 0; k < count; ++k, ++x) {
            for (int r = 0; r < 6; ++r) {
                if ((bits & (1 << r)) == 0) {
                    continue;
                }
                // Bit 3 in band 2 is row 2 * 6 + 3 = 15.
                const auto y = static_cast<std::size_t>(band) * 6 + static_cast<std::size_t>(r);
                if (rows.size() <= y) {
                    rows.resize(y + 1);
                }
                if (rows[y].size() <= static_cast<std::size_t>(x)) {
                    rows[y].resize(static_cast<std::size_t>(x) + 1);
                }
                rows[y][static_cast<std::size_t>(x)] = {true, rgb};
            }
        }
        // Set for blank sixels too, so a band of nothing but '?' still counts as a row of the
        // image.
        any = true;
    };
    while (i < body.size()) {
        const char c = body[i];
        if (c == '"') {
            ++i;
            std::array<int, 4> raster{};
            // Up to four numbers, of which the last two are the width and height; those left out
            // stay 0. The list ends at the first number without a semicolon after it.
            for (std::size_t k = 0; k < raster.size(); ++k) {
                raster[k] = read_number(0);
                if (k + 1 < raster.size() && i < body.size() && body[i] == ';') {
                    ++i;
                } else {
                    break;
                }
            }
            out.raster_width = raster[2];
            out.raster_height = raster[3];
        } else if (c == '#') {
            ++i;
            // The number alone selects a register for the sixels that follow: #5 switches to it,
            // while #5;2;100;0;0 also defines it as full red.
            colour = read_number(0);
            std::array<int, 4> definition{};
            std::size_t count = 0;
            while (count < definition.size() && i < body.size() && body[i] == ';') {
                ++i;
                definition[count++] = read_number(0);
            }
            // The 2 stands for RGB in percent, the one colour system accepted here. A short list
            // or another system is reported and leaves the register as it was.
            if (count == 4 && definition[0] == 2) {
                registers[colour] = {from_percent(definition[1]), from_percent(definition[2]),
                                     from_percent(definition[3])};
            } else if (count != 0) {
                problems.emplace_back("a sixel colour not in RGB percent");
            }
        } else if (c == '!') {
            ++i;
            const int count = read_number(1);
            if (i >= body.size() || body[i] < '?' || body[i] > '~') {
                problems.emplace_back("a sixel repeat without a sixel");
                // The byte at i is not consumed, so the loop reads it next on its own terms. The
                // walk still advances, because the '!' has been passed.
                continue;
            }
            paint(body[i], count);
            ++i;
        } else if (c == '$') {
            // Back to the left edge in the same band, so that another colour can be painted into
            // the same six rows.
            x = 0;
            ++i;
        } else if (c == '-') {
            x = 0;
            ++band;
            ++i;
        } else if (c >= '?' && c <= '~') {
            paint(c, 1);
            ++i;
        } else {
            problems.emplace_back(std::string("a sixel byte ") + c);
            ++i;
        }
    }
    out.sixel_rows = any ? band + 1 : 0;
    // Takes the larger of the announced and the painted size, so no painted pixel is cut off and
    // an announced area without sixels still counts as part of the image.
    int width = out.raster_width;
    for (const auto& row : rows) {
        width = std::max(width, static_cast<int>(row.size()));
    }
    const int height = std::max(out.raster_height, static_cast<int>(rows.size()));
    out.image = RgbImage(width, height);
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t px = 0; px < rows[y].size(); ++px) {
            if (rows[y][px].first) {
                out.image.set(static_cast<int>(px), static_cast<int>(y), rows[y][px].second);
            }
        }
    }
    return out;
}

// Checks the format, the compression, the base64 and the length in turn. The first failure adds
// one problem and returns a default image, so a caller learns the reason from problems alone.
RgbImage decode_kitty(const std::map<std::string, std::string>& keys, std::string_view payload,
                      std::vector<std::string>& problems) {
    const int format = number(value_of(keys, "f", "32"), 0);
    const int width = number(value_of(keys, "s", "0"), 0);
    const int height = number(value_of(keys, "v", "0"), 0);
    if (format != 24 && format != 32) {
        problems.emplace_back("a kitty image in format " + value_of(keys, "f"));
        return {};
    }
    const std::string compression = value_of(keys, "o");
    if (!compression.empty() && compression != "z") {
        problems.emplace_back("a kitty image compressed as o=" + compression);
        return {};
    }
    std::vector<std::uint8_t> bytes;
    if (!decode_base64(payload, bytes)) {
        problems.emplace_back("a kitty payload that is no base64");
        return {};
    }
    const std::size_t step = format == 24 ? 3 : 4;
    // Without a proper size there is no telling how much room to make, so inflating is skipped and
    // the size check below reports the image.
    if (compression == "z" && width > 0 && height > 0) {
        // zlib's stream, which must hold the image's bytes exactly.
        std::vector<std::uint8_t> inflated(
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * step + 1);
        // Passes in the room and gets back the length written. The spare byte exposes data that is
        // too long: a 2 by 2 RGB image needs 12 bytes and gets room for 13, so 13 bytes inflate
        // but fail the size check, and more make uncompress fail.
        uLongf size = static_cast<uLongf>(inflated.size());
        if (uncompress(inflated.data(), &size, bytes.data(), static_cast<uLong>(bytes.size())) !=
            Z_OK) {
            problems.emplace_back("a kitty image whose zlib data does not inflate");
            return {};
        }
        inflated.resize(size);
        bytes = std::move(inflated);
    }
    // The sizes are tested before the product, so an image of 0 by 0 with an empty payload is
    // refused rather than matched.
    if (width <= 0 || height <= 0 ||
        bytes.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * step) {
        problems.emplace_back("a kitty image whose data does not match its size");
        return {};
    }
    RgbImage image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // step is 3 or 4 bytes a pixel. With 4, the last one, alpha, is passed over, so every
            // pixel comes out opaque.
            const std::size_t at = image.index(x, y) * step;
            image.set(x, y, {bytes[at], bytes[at + 1], bytes[at + 2]});
        }
    }
    return image;
}

}  // namespace linesketch::testing
