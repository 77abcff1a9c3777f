#include "save/picture_reader.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <utility>

#include "platform/printable_name.h"
#include "save/picture_file.h"
#include "save/segment_table.h"

namespace linesketch {

std::string PictureReadError::text() const {
    return std::to_string(line) + ": " + message;
}

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Any number above this is off the grid and out of the colours alike, so
// digits beyond it need not be counted and nothing overflows.
constexpr int number_ceiling = 100000;

constexpr int last_x = 315;
constexpr int last_y = 195;
constexpr auto capacity = static_cast<std::size_t>(segment_capacity);

struct Statement {
    // x1, y1, x2, y2 as written.
    std::array<std::string_view, 4> coordinates;
    std::string_view colour;  // empty when the statement names none
};

// Takes one line apart left to right, allowing spaces and tabs before every
// token.
class LineScanner {
  public:
    explicit LineScanner(std::string_view text) : text_(text) {}

    bool at_end() {
        skip_blanks();
        return position_ == text_.size();
    }

    bool take(char wanted) {
        skip_blanks();
        if (position_ < text_.size() && text_[position_] == wanted) {
            ++position_;
            return true;
        }
        return false;
    }

    bool take_keyword(std::string_view upper) {
        skip_blanks();
        if (text_.size() - position_ < upper.size()) {
            return false;
        }
        for (const char letter : upper) {
            const char written = text_[position_];
            if (written != letter && written != letter - 'A' + 'a') {
                return false;
            }
            ++position_;
        }
        return true;
    }

    // Plain decimal digits, at least one; empty when there are none.
    std::string_view take_digits() {
        skip_blanks();
        const std::size_t start = position_;
        while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9') {
            ++position_;
        }
        return text_.substr(start, position_ - start);
    }

  private:
    void skip_blanks() {
        while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t')) {
            ++position_;
        }
    }

    std::string_view text_;
    std::size_t position_ = 0;
};

std::optional<Statement> scan_statement(std::string_view line) {
    LineScanner scan(line);
    Statement statement;
    if (!scan.take_keyword("LINE")) {
        return std::nullopt;
    }
    for (std::size_t point = 0; point < 2; ++point) {
        if (point == 1 && !scan.take('-')) {
            return std::nullopt;
        }
        if (!scan.take('(')) {
            return std::nullopt;
        }
        statement.coordinates[2 * point] = scan.take_digits();
        if (statement.coordinates[2 * point].empty() || !scan.take(',')) {
            return std::nullopt;
        }
        statement.coordinates[2 * point + 1] = scan.take_digits();
        if (statement.coordinates[2 * point + 1].empty() || !scan.take(')')) {
            return std::nullopt;
        }
    }
    if (scan.take(',')) {
        statement.colour = scan.take_digits();
        if (statement.colour.empty()) {
            return std::nullopt;
        }
    }
    if (!scan.at_end()) {
        return std::nullopt;
    }
    return statement;
}

int number_value(std::string_view digits) {
    int value = 0;
    for (const char digit : digits) {
        value = std::min(value * 10 + (digit - '0'), number_ceiling);
    }
    return value;
}

constexpr int pitch = static_cast<int>(grid_pitch);

// Read from the last digit as written, so that a number too large to count
// is still told on or off the grid.
bool on_grid(std::string_view digits) {
    return (digits.back() - '0') % pitch == 0;
}

bool in_range(int value, int last) {
    return value >= pitch && value <= last;
}

}  // namespace

PictureReadResult read_picture(std::string_view bytes) {
    PictureReadResult result;
    result.segments.reserve(capacity);
    if (bytes.substr(0, byte_order_mark.size()) == byte_order_mark) {
        bytes.remove_prefix(byte_order_mark.size());
    }
    // Counted wide: only blank lines could take it past int, and the error
    // then names the last line an int can hold.
    std::size_t line_number = 0;
    const auto refuse = [&line_number](std::string message) {
        PictureReadResult refused;
        refused.error = PictureReadError{
            static_cast<int>(std::min<std::size_t>(line_number, INT_MAX)), std::move(message)};
        return refused;
    };
    while (!bytes.empty()) {
        ++line_number;
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.find('\0') != std::string_view::npos) {
            return refuse("not a text file");
        }
        if (line.size() > picture_line_limit) {
            return refuse("line longer than " + std::to_string(picture_line_limit) + " characters");
        }
        if (LineScanner(line).at_end()) {
            continue;
        }
        const std::optional<Statement> statement = scan_statement(line);
        if (!statement) {
            return refuse("not a LINE statement");
        }
        std::array<int, 4> values{};
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = number_value(statement->coordinates[i]);
        }
        for (std::size_t point = 0; point < 2; ++point) {
            const std::string_view x = statement->coordinates[2 * point];
            const std::string_view y = statement->coordinates[2 * point + 1];
            const std::string shown = "(" + std::string(x) + ", " + std::string(y) + ")";
            // A point on the grid but beyond where the cursor can go (0, or
            // 320) is told as such: the grid is not what is wrong with it.
            if (!on_grid(x) || !on_grid(y)) {
                return refuse(shown + " is not on the 5-pixel grid");
            }
            if (!in_range(values[2 * point], last_x) || !in_range(values[2 * point + 1], last_y)) {
                return refuse(shown + " is outside the cursor's range " + std::to_string(pitch) +
                              ".." + std::to_string(last_x) + " x " + std::to_string(pitch) + ".." +
                              std::to_string(last_y));
            }
        }
        if (!statement->colour.empty()) {
            const int colour = number_value(statement->colour);
            if (colour > 255) {
                return refuse("colour " + std::string(statement->colour) + " is not 0 to 255");
            }
            if (colour != picture_colour) {
                result.other_colour = true;
            }
        }
        if (result.segments.size() == capacity) {
            return refuse("more than " + std::to_string(segment_capacity) + " segments");
        }
        result.segments.push_back(PictureSegment{values[0], values[1], values[2], values[3]});
    }
    return result;
}

OpenedPicture read_named_picture(std::string_view name, std::string_view bytes) {
    OpenedPicture opened;
    const std::string shown = printable_name(name);
    if (bytes.size() > picture_file_limit) {
        opened.error = shown + ": larger than 1 MiB, not a picture file";
        return opened;
    }
    PictureReadResult read = read_picture(bytes);
    if (read.error) {
        opened.error = shown + ":" + read.error->text();
        return opened;
    }
    if (read.other_colour) {
        opened.note = shown + " draws in colours other than 13; saving it will write 13";
    }
    opened.segments = std::move(read.segments);
    return opened;
}

}  // namespace linesketch
