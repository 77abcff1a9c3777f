#include "editor/status_line.h"

#include <string>

#include "editor/colours.h"
#include "platform/number_text.h"

namespace linesketch {
namespace {

// Every status text covers columns 1 to 19 at least ("X:  5   Y:  5     ").
constexpr int shortest_status_end = 19;

// Row 1 still shows, cell for cell, the status text as last written.
bool reads_as_written(const StatusShown& shown, const Screen& screen) {
    return shown.placed &&
           !screen.text_changed_since(shown.text_revision, 1, 1, shown.end_column());
}

// And what stood beyond it then, blank, still does.
bool still_blank_beyond(const StatusShown& shown, const Screen& screen) {
    return shown.blank_beyond &&
           !screen.text_changed_since(shown.text_revision, 1, shown.end_column() + 1,
                                      Screen::text_columns);
}

}  // namespace

void show_status(EditorState& state, Screen& screen) {
    StatusShown& shown = state.status_shown;
    const bool as_left = reads_as_written(shown, screen);
    const bool x_stands = as_left && shown.x == state.cursor_x;
    const bool y_stands = as_left && shown.y == state.cursor_y;
    if (x_stands && y_stands) {
        // Writing it again would change no cell: only leave the screen as
        // the writing would.
        screen.set_text_color(colour_light_cyan);
        screen.locate(2, 1);
        return;
    }
    StatusShown next = shown;
    // A shorter text leaves the closing spaces of the longer one beyond it.
    next.blank_beyond = as_left && still_blank_beyond(shown, screen);
    NumberBuffer number;
    // From "  Y: " on, every part may stand in another column than before.
    bool y_moved = !as_left;
    if (!x_stands) {
        screen.set_text_color(colour_yellow);
        if (as_left) {
            screen.locate(1, 4);  // past "X: "
        } else {
            screen.locate(1, 1);
            screen.write_text("X: ", false);
        }
        screen.write_text(number_text(state.cursor_x, number), false);
        y_moved = y_moved || screen.text_column() != shown.y_label_column;
        next.y_label_column = screen.text_column();
    }
    screen.set_text_color(colour_light_cyan);
    if (y_moved) {
        screen.write_text("  Y: ", false);
        next.y_column = screen.text_column();
    }
    bool blanks_moved = y_moved;
    if (y_moved || !y_stands) {
        if (!y_moved) {
            screen.locate(1, shown.y_column);
        }
        screen.write_text(number_text(state.cursor_y, number), false);
        blanks_moved = blanks_moved || screen.text_column() != shown.blank_column;
        next.blank_column = screen.text_column();
    }
    // The parts are remembered by column only while all of them fit on
    // row 1, which every number of the cursor's range does.
    next.placed = screen.text_row() == 1 && next.end_column() <= Screen::text_columns;
    if (blanks_moved) {
        screen.write_text("     ", true);
    } else {
        screen.locate(2, 1);
    }
    next.x = state.cursor_x;
    next.y = state.cursor_y;
    next.text_revision = screen.text_revision();
    shown = next;
}

void wipe_before_status(EditorState& state, Screen& screen) {
    const StatusShown& shown = state.status_shown;
    // The status text written next covers columns 1 to 19 at least, and so
    // all the ink of one that ends by column 19 (its closing spaces start two
    // columns after that): what the wipe would blank of it is written again.
    if (!reads_as_written(shown, screen) || shown.blank_column - 2 > shortest_status_end) {
        wipe_message_area(state, screen);
        return;
    }
    // Only what stands beyond the status text needs blanking; mostly
    // nothing does.
    const int first = shown.end_column() + 1;
    if (!still_blank_beyond(shown, screen) && !screen.text_blank(1, first, Screen::text_columns)) {
        static constexpr std::string_view blanks = "                                        ";
        static_assert(blanks.size() == Screen::text_columns);
        screen.locate(1, first);
        screen.write_text(blanks.substr(static_cast<std::size_t>(first - 1)), false);
    }
    state.message_end = 0;
    // The status text still reads as written, and now nothing stands beyond.
    state.status_shown.blank_beyond = true;
    state.status_shown.text_revision = screen.text_revision();
}

void wipe_message_area(EditorState& state, Screen& screen) {
    screen.locate(1, 13);
    screen.write_text("                            ", false);
    state.message_end = 0;
}

void show_message(EditorState& state, Screen& screen, std::string_view word, int colour) {
    // "          :" starts at column 19, so the word starts at column 30.
    const int end = 30 + static_cast<int>(word.size());
    if (state.message_end > end) {
        // Only the cells an earlier message painted: the grid dots beside a
        // message that follows none stay as they are.
        screen.locate(1, end + 1);
        screen.write_text(std::string(static_cast<std::size_t>(state.message_end - end), ' '),
                          false);
    }
    state.message_end = end;
    screen.locate(1, 19);
    screen.set_text_color(colour_light_grey);
    screen.write_text("          :", false);
    screen.set_text_color(colour);
    screen.write_text(word, false);
    screen.set_text_color(colour_light_grey);
    screen.write_text(":", true);
}

}  // namespace linesketch
