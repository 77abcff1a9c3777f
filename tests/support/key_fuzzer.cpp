#include "support/key_fuzzer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "editor/enter_picture.h"
#include "editor/run_editor.h"
#include "hosts/headless/headless_host.h"
#include "platform/drawing_keeper.h"
#include "platform/host.h"
#include "platform/number_text.h"
#include "platform/platform.h"
#include "save/picture_file.h"
#include "save/picture_reader.h"
#include "support/memory_file_system.h"

namespace linesketch::testing {

namespace {

// What the low six bits of a step's first byte choose, 64 in all, weighted
// as a user's hands are: the keys that draw more often than any other.
enum StepChoice : unsigned {
    any_character = 0,    // 16: the second byte's character code
    any_extended = 16,    // 12: NUL and the second byte's scan code
    arrow = 28,           // 12: the second byte picks which
    space_bar = 40,       // 6
    no_key = 46,          // 4: a poll with no key
    undo_choice = 50,     // 1
    redo_choice = 51,     // 1
    press_choice = 52,    // 1
    drag_choice = 53,     // 3
    release_choice = 56,  // 1
    mark_choice = 57,     // 1
    command = 58,         // 5: the second byte picks S, s, C, c, Enter, Backspace or a letter
    break_choice = 63,    // 1
};
constexpr unsigned together_bit = 0x80;
constexpr unsigned anywhere_bit = 0x40;

constexpr std::array<char, 4> arrows = {scan_left, scan_right, scan_up, scan_down};

HostAction::Kind pointer_kind(unsigned choice) {
    if (choice == press_choice) {
        return HostAction::Kind::press;
    }
    if (choice < release_choice) {
        return HostAction::Kind::drag;
    }
    return choice == release_choice ? HostAction::Kind::release : HostAction::Kind::mark;
}

float grid_column(unsigned byte) {
    return 5.0F * static_cast<float>(1 + byte % 63);
}

float grid_row(unsigned byte) {
    return 5.0F * static_cast<float>(1 + byte % 39);
}

}  // namespace

FuzzStep fuzz_step(const ScriptStep& step) {
    switch (step.kind) {
        case ScriptStep::Kind::key:
            return {FuzzStep::Kind::key, step.key, {}, false};
        case ScriptStep::Kind::break_key:
            return {FuzzStep::Kind::break_key, {}, {}, false};
        case ScriptStep::Kind::undo:
            return {FuzzStep::Kind::action, {}, {HostAction::Kind::undo}, false};
        case ScriptStep::Kind::redo:
            return {FuzzStep::Kind::action, {}, {HostAction::Kind::redo}, false};
        case ScriptStep::Kind::idle:
        // The fuzzers keep no drawings, so nothing can be reopened: it plays
        // as a poll with no key.
        case ScriptStep::Kind::reopen:
            break;
    }
    return {};
}

FuzzInput input_of_keys(const std::vector<ScriptStep>& keys) {
    FuzzInput input;
    input.steps.reserve(keys.size());
    for (const ScriptStep& key : keys) {
        input.steps.push_back(fuzz_step(key));
    }
    return input;
}

FuzzInput input_from_bytes(const std::uint8_t* data, std::size_t size) {
    FuzzInput input;
    std::size_t at = 0;
    // Past the end every byte is 0, so that a picture cut short still opens.
    auto byte = [&]() -> unsigned { return at < size ? data[at++] : 0U; };
    const unsigned flags = byte();
    input.opens_picture = (flags & 1U) != 0;
    input.break_asks = (flags & 2U) != 0;
    input.saves_fail = (flags & 12U) == 12U;
    input.keeper = (flags & 16U) == 0;
    if (input.opens_picture) {
        // Every count from 100 up is a full table, which many runs start from.
        const unsigned count = std::min(byte(), 100U);
        input.picture_style = static_cast<std::uint8_t>(byte());
        for (unsigned i = 0; i < count; ++i) {
            const float x1 = grid_column(byte());
            const float y1 = grid_row(byte());
            const float x2 = grid_column(byte());
            const float y2 = grid_row(byte());
            input.picture.push_back({x1, y1, x2, y2});
        }
    }
    while (at + 1 < size) {
        const unsigned first = data[at];
        const auto second = static_cast<char>(data[at + 1]);
        at += 2;
        const unsigned choice = first & 0x3FU;
        FuzzStep step;
        step.with_previous = (first & together_bit) != 0;
        if (choice < any_extended) {
            step = {FuzzStep::Kind::key, char_key(second), {}, step.with_previous};
        } else if (choice < arrow) {
            step = {FuzzStep::Kind::key, extended_key(second), {}, step.with_previous};
        } else if (choice < space_bar) {
            step.kind = FuzzStep::Kind::key;
            step.key = extended_key(arrows[static_cast<unsigned char>(second) % arrows.size()]);
        } else if (choice < no_key) {
            step.kind = FuzzStep::Kind::key;
            step.key = " ";
        } else if (choice < undo_choice) {
            step.kind = FuzzStep::Kind::idle;
        } else if (choice == undo_choice || choice == redo_choice) {
            step.kind = FuzzStep::Kind::action;
            step.action.kind =
                choice == undo_choice ? HostAction::Kind::undo : HostAction::Kind::redo;
        } else if (choice < command) {
            // x and y, two bytes each, the first of them the second byte.
            if (at + 3 > size) {
                break;
            }
            const auto x =
                static_cast<unsigned>(static_cast<unsigned char>(second) << 8U | data[at]);
            const auto y = static_cast<unsigned>(data[at + 1] << 8U | data[at + 2]);
            at += 3;
            const bool anywhere = (first & anywhere_bit) != 0;
            step.kind = FuzzStep::Kind::action;
            step.action = {pointer_kind(choice), static_cast<std::int16_t>(anywhere ? x : x % 320),
                           static_cast<std::int16_t>(anywhere ? y : y % 200)};
        } else if (choice < break_choice) {
            const auto code = static_cast<unsigned char>(second);
            static constexpr std::array<char, 7> commands = {'S', 's', 'C', 'c', '\r', '\b', 0};
            const char key = commands[code % 8 < 6 ? code % 8 : 6];
            step.kind = FuzzStep::Kind::key;
            step.key = char_key(key != 0 ? key : static_cast<char>('A' + code / 8 % 26));
        } else {
            step.kind = FuzzStep::Kind::break_key;
        }
        input.steps.push_back(std::move(step));
    }
    return input;
}

std::vector<std::uint8_t> bytes_from_input(const FuzzInput& input) {
    std::vector<std::uint8_t> bytes;
    bytes.push_back(
        static_cast<std::uint8_t>((input.opens_picture ? 1U : 0U) | (input.break_asks ? 2U : 0U) |
                                  (input.saves_fail ? 12U : 0U) | (input.keeper ? 0U : 16U)));
    if (input.opens_picture) {
        bytes.push_back(
            static_cast<std::uint8_t>(std::min<std::size_t>(input.picture.size(), 100)));
        bytes.push_back(input.picture_style);
        for (std::size_t i = 0; i < input.picture.size() && i < 100; ++i) {
            const Segment& s = input.picture[i];
            for (const float value : {s.x1, s.y1, s.x2, s.y2}) {
                bytes.push_back(static_cast<std::uint8_t>(value / 5 - 1));
            }
        }
    }
    for (const FuzzStep& step : input.steps) {
        const unsigned together = step.with_previous ? together_bit : 0U;
        switch (step.kind) {
            case FuzzStep::Kind::key:
                if (step.key.empty()) {
                    // No key at all: a poll that finds none.
                    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(together | no_key), 0});
                    break;
                }
                bytes.push_back(static_cast<std::uint8_t>(
                    together | (step.key.size() == 2 ? any_extended : any_character)));
                bytes.push_back(static_cast<std::uint8_t>(step.key.back()));
                break;
            case FuzzStep::Kind::break_key:
                bytes.insert(bytes.end(), {static_cast<std::uint8_t>(together | break_choice), 0});
                break;
            case FuzzStep::Kind::idle:
                bytes.insert(bytes.end(), {static_cast<std::uint8_t>(together | no_key), 0});
                break;
            case FuzzStep::Kind::action: {
                const HostAction& action = step.action;
                static constexpr std::array<unsigned, 6> choices = {undo_choice,    redo_choice,
                                                                    press_choice,   drag_choice,
                                                                    release_choice, mark_choice};
                const unsigned choice = choices[static_cast<std::size_t>(action.kind)];
                const bool on_picture =
                    action.x >= 0 && action.x < 320 && action.y >= 0 && action.y < 200;
                bytes.push_back(static_cast<std::uint8_t>(together | choice |
                                                          (on_picture ? 0U : anywhere_bit)));
                if (choice == undo_choice || choice == redo_choice) {
                    bytes.push_back(0);
                    break;
                }
                const auto x = static_cast<std::uint16_t>(action.x);
                const auto y = static_cast<std::uint16_t>(action.y);
                bytes.insert(
                    bytes.end(),
                    {static_cast<std::uint8_t>(x >> 8U), static_cast<std::uint8_t>(x & 0xFFU),
                     static_cast<std::uint8_t>(y >> 8U), static_cast<std::uint8_t>(y & 0xFFU)});
                break;
            }
        }
    }
    return bytes;
}

std::string picture_file_text(const std::vector<Segment>& segments, std::uint8_t style) {
    std::string text;
    if (style == 0) {
        for (const Segment& s : segments) {
            text += picture_line(s.x1, s.y1, s.x2, s.y2) + "\r\n";
        }
        return text;
    }
    const std::string end = (style & 4U) != 0 ? "\n" : "\r\n";
    const std::string gap = (style & 2U) != 0 ? " \t " : "";
    auto number = [&](float value) {
        const std::string digits = std::to_string(static_cast<int>(value));
        return (style & 2U) != 0 ? "00" + digits : digits;
    };
    if ((style & 64U) != 0) {
        text += "\xEF\xBB\xBF";
    }
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        if ((style & 32U) != 0) {
            text += "\t " + end;
        }
        text += (style & 1U) != 0 ? "line" : "LINE";
        text += gap + "(" + gap + number(s.x1) + gap + "," + gap + number(s.y1) + gap + ")" + gap +
                "-" + gap + "(" + gap + number(s.x2) + gap + "," + gap + number(s.y2) + gap + ")";
        if (i == 0 && (style & 8U) != 0) {
            text += gap + "," + gap + "7";
        } else if ((style & 16U) == 0) {
            text += gap + "," + gap + "13";
        }
        if (i + 1 < segments.size() || (style & 128U) == 0) {
            text += end;
        }
    }
    return text;
}

bool picture_style_recolours(std::uint8_t style, std::size_t segments) {
    return (style & 8U) != 0 && segments > 0;
}

std::vector<Segment> stored_segments(const SegmentTable& table) {
    std::vector<Segment> segments;
    for (int i = 1; i <= static_cast<int>(table.segment_count); ++i) {
        const auto slot = static_cast<std::size_t>(i);
        segments.push_back(
            {table.seg_x1[slot], table.seg_y1[slot], table.seg_x2[slot], table.seg_y2[slot]});
    }
    return segments;
}
std::optional<std::vector<Segment>> parse_picture_file(const std::string& text) {
    // The program's own reader, held to the exact form a save writes: the
    // text must be what writing its segments gives back, line ends and all.
    const PictureReadResult read = read_picture(text);
    if (!read.ok() || read.other_colour) {
        return std::nullopt;
    }
    std::vector<Segment> segments;
    std::string written;
    for (const PictureSegment& s : read.segments) {
        const Segment segment{static_cast<float>(s.x1), static_cast<float>(s.y1),
                              static_cast<float>(s.x2), static_cast<float>(s.y2)};
        written += picture_line(segment.x1, segment.y1, segment.x2, segment.y2) + "\r\n";
        segments.push_back(segment);
    }
    if (written != text) {
        return std::nullopt;
    }
    return segments;
}

// The first pixel in a colour the editor never paints with, or -1. This runs
// after every pass, so it reads the buffer without the sanitizer's checks on
// each byte; it reads nothing but the screen's own array.
#if defined(__clang__)
// Nor does the fuzzer learn anything from its branches.
#define LINESKETCH_PLAIN_LOOP __attribute__((no_sanitize("address", "undefined", "coverage")))
#else
#define LINESKETCH_PLAIN_LOOP __attribute__((no_sanitize("address", "undefined")))
#endif
LINESKETCH_PLAIN_LOOP int stray_colour(const Screen::Pixels& pixels) {
    // Of the 16 text colours, the editor never paints 1, 2, 3, 5, 6 or 13.
    constexpr unsigned unused =
        (1U << 1) | (1U << 2) | (1U << 3) | (1U << 5) | (1U << 6) | (1U << 13);
    // Told by comparisons alone, which the compiler does many pixels at a
    // time: 1 to 3, 5 and 6, 13, above 15.
    std::uint8_t bad = 0;
    for (const std::uint8_t pixel : pixels) {
        bad |= static_cast<std::uint8_t>((static_cast<std::uint8_t>(pixel - 1) < 3) |
                                         (static_cast<std::uint8_t>(pixel - 5) < 2) |
                                         (pixel == 13) | (pixel > 15));
    }
    if (bad == 0) {
        return -1;
    }
    for (const std::uint8_t pixel : pixels) {
        if (pixel > 15 || ((unused >> pixel) & 1U) != 0) {
            return pixel;
        }
    }
    return -1;
}

std::string check_state(const EditorState& state) {
    auto on_grid = [](float value, float high) {
        return value >= 5 && value <= high && std::fmod(value, 5.0F) == 0;
    };
    const float count = state.segments.segment_count;
    const bool cursor_ok = on_grid(state.cursor_x, 315) && on_grid(state.cursor_y, 195);
    const bool count_ok = count >= 0 && count <= 100 && count == std::floor(count);
    if (cursor_ok && count_ok) {
        return {};  // the usual case builds no text at all
    }
    std::ostringstream broken;
    if (!cursor_ok) {
        broken << "cursor off the grid at (" << state.cursor_x << ", " << state.cursor_y << ")";
    }
    if (!count_ok) {
        broken << "segment count " << count;
    }
    return broken.str();
}

std::string check_screen(const Screen& screen) {
    const int stray = stray_colour(screen.pixels());
    return stray < 0 ? std::string() : "a pixel in colour " + std::to_string(stray);
}

std::string check_after_pass(const EditorState& state, const Screen& screen) {
    return check_state(state) + check_screen(screen);
}

namespace {

// The editor just after start-up. It is the same for every run, so it is
// painted once and copied: most runs play fewer keys than the start-up plots.
struct Started {
    Screen screen;
    EditorState state;
};

const Started& started() {
    static const Started once = [] {
        HeadlessHost host([]() -> std::optional<ScriptStep> { return std::nullopt; });
        MemoryFileSystem files;
        std::ostringstream errors;
        Platform platform(host, files, errors);
        Started result;
        start_editor(result.state, platform);
        result.screen = platform.screen();
        return result;
    }();
    return once;
}

// Brings the steps that come together whenever a poll finds the queue
// empty, as a user presses keys and moves the pointer between polls; one
// that finds keys waiting brings nothing, so that those keys are the only
// ones waiting. Told first, with the steps about to come (none at the end),
// whoever follows the run.
class FuzzHost final : public Host {
  public:
    using Settled = std::function<void(std::span<const FuzzStep> coming)>;

    FuzzHost(const std::vector<FuzzStep>& steps, bool can_ask, Settled settled)
        : steps_(steps), can_ask_(can_ask), settled_(std::move(settled)) {}

    PumpResult pump(const Screen& /*screen*/, Keyboard& keyboard) override {
        if (keyboard.has_keys()) {
            return PumpResult::keep_running;
        }
        const std::span<const FuzzStep> coming = take_together();
        if (settled_) {
            settled_(coming);
        }
        if (coming.empty()) {
            ran_out_ = true;
            return PumpResult::quit;
        }
        for (const FuzzStep& step : coming) {
            switch (step.kind) {
                case FuzzStep::Kind::key:
                    keyboard.press_key(step.key);
                    break;
                case FuzzStep::Kind::break_key:
                    keyboard.press_break();
                    break;
                case FuzzStep::Kind::idle:
                    break;
                case FuzzStep::Kind::action:
                    keyboard.press_action(step.action);
                    break;
            }
        }
        return PumpResult::keep_running;
    }

    // Anything but a poll with no key answers, and so does the end.
    void wait_for_key(const Screen& /*screen*/, Keyboard& /*keyboard*/) override {
        for (std::span<const FuzzStep> coming = take_together(); !coming.empty();
             coming = take_together()) {
            for (const FuzzStep& step : coming) {
                if (step.kind != FuzzStep::Kind::idle) {
                    return;
                }
            }
        }
    }

    bool can_ask_for_key() const override { return can_ask_; }
    void restore_display() override {}

    bool ran_out() const { return ran_out_; }
    std::size_t taken() const { return next_; }

  private:
    std::span<const FuzzStep> take_together() {
        if (next_ >= steps_.size()) {
            return {};
        }
        std::size_t end = next_ + 1;
        while (end < steps_.size() && steps_[end].with_previous) {
            ++end;
        }
        const std::span<const FuzzStep> coming(steps_.data() + next_, end - next_);
        next_ = end;
        return coming;
    }

    const std::vector<FuzzStep>& steps_;
    bool can_ask_;
    Settled settled_;
    std::size_t next_ = 0;
    bool ran_out_ = false;
};

// A keeper of unsaved drawings that holds what it is told in memory, and
// notes the first thing it should not have been told.
class MemoryKeeper final : public DrawingKeeper {
  public:
    std::string held;
    std::size_t told = 0;  // tables told, opened or changed
    std::size_t saves = 0;
    std::string problem;

    void table_opened(std::string_view picture) override {
        held = picture;
        ++told;
    }

    void table_changed(std::string_view picture, int segment_count) override {
        ++told;
        if (problem.empty() && picture == held) {
            problem = "the keeper was told of a change that left the table as it was";
        }
        const auto lines = static_cast<int>(std::count(picture.begin(), picture.end(), '\n'));
        if (problem.empty() && lines != segment_count) {
            problem = "the keeper was told of " + std::to_string(segment_count) +
                      " segments in a picture of " + std::to_string(lines);
        }
        held = picture;
    }

    void table_saved() override { ++saves; }
};

// The slots of the table a count holds, within the table's own.
int slots_held(float count) {
    return std::clamp(static_cast<int>(count), 0, segment_capacity);
}

bool same_segments(const SegmentTable& table, const std::vector<Segment>& segments) {
    if (table.segment_count != static_cast<float>(segments.size())) {
        return false;
    }
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::size_t slot = i + 1;
        if (Segment{table.seg_x1[slot], table.seg_y1[slot], table.seg_x2[slot],
                    table.seg_y2[slot]} != segments[i]) {
            return false;
        }
    }
    return true;
}

// What a save of the table writes, written again only when the table has
// changed since the last time: the save's own lines, LINE (x1,y1) - (x2,y2),
// 13 with each number as the picture file writes it, CR LF after each. It is
// written into the same string each time, with no string for each line: the
// fuzzer writes it after every change of the table.
class SavedText {
  public:
    const std::string& text() const { return text_; }

    // Writes the text again if the table changed; whether it did.
    bool update(const SegmentTable& table) {
        if (same_as_last(table)) {
            return false;
        }
        last_ = table;
        text_.clear();
        for (int i = 1; i <= slots_held(table.segment_count); ++i) {
            const auto slot = static_cast<std::size_t>(i);
            text_ += "LINE (";
            add_number(table.seg_x1[slot]);
            text_ += ",";
            add_number(table.seg_y1[slot]);
            text_ += ") - (";
            add_number(table.seg_x2[slot]);
            text_ += ",";
            add_number(table.seg_y2[slot]);
            text_ += "), 13\r\n";
        }
        return true;
    }

  private:
    // A number as the picture file writes it; those of the screen's pixels,
    // which are nearly all there are, from a table made once.
    void add_number(float value) {
        static const std::array<std::string, 321> pixels = [] {
            std::array<std::string, 321> texts;
            for (std::size_t i = 0; i < texts.size(); ++i) {
                texts[i] = number_text(static_cast<float>(i));
            }
            return texts;
        }();
        if (value >= 0 && value <= 320 && value == std::floor(value)) {
            text_ += pixels[static_cast<std::size_t>(value)];
        } else {
            NumberBuffer buffer;
            text_ += number_text(value, buffer);
        }
    }

    bool same_as_last(const SegmentTable& table) const {
        if (table.segment_count != last_.segment_count) {
            return false;
        }
        // Bit for bit, slots 1 on: the table's numbers are whole, and a
        // difference in bits alone only writes the text once more.
        const auto bytes =
            static_cast<std::size_t>(slots_held(table.segment_count)) * sizeof(float);
        auto same = [bytes](const SegmentTable::Column& a, const SegmentTable::Column& b) {
            return std::memcmp(a.data() + 1, b.data() + 1, bytes) == 0;
        };
        return same(table.seg_x1, last_.seg_x1) && same(table.seg_y1, last_.seg_y1) &&
               same(table.seg_x2, last_.seg_x2) && same(table.seg_y2, last_.seg_y2);
    }

    SegmentTable last_;
    std::string text_;
};

std::string point_text(float x, float y) {
    std::ostringstream text;
    text << "(" << x << ", " << y << ")";
    return text.str();
}

// Where the editor, with no key waiting, is not where the model is: the
// cursor, the start point and the table.
std::string differences_now(const EditorState& state, const TableModel& model) {
    if (state.cursor_x != model.x || state.cursor_y != model.y) {
        return "the cursor is at " + point_text(state.cursor_x, state.cursor_y) +
               ", the model's at " + point_text(model.x, model.y);
    }
    const bool fixed = state.anchor_x != -1 || state.anchor_y != -1;
    if (fixed != model.start.has_value() ||
        (fixed && std::pair{state.anchor_x, state.anchor_y} != *model.start)) {
        return "the start point is " +
               (fixed ? point_text(state.anchor_x, state.anchor_y) : std::string("none")) +
               ", the model's " +
               (model.start ? point_text(model.start->first, model.start->second) : "none");
    }
    if (!same_segments(state.segments, model.segments)) {
        std::ostringstream text;
        text << "the table (" << state.segments.segment_count << " segments) is not the model's ("
             << model.segments.size() << ")";
        return text.str();
    }
    return {};
}

std::vector<Segment> segments_of(const std::vector<PictureSegment>& picture) {
    std::vector<Segment> segments;
    for (const PictureSegment& s : picture) {
        segments.push_back({static_cast<float>(s.x1), static_cast<float>(s.y1),
                            static_cast<float>(s.x2), static_cast<float>(s.y2)});
    }
    return segments;
}

}  // namespace

FuzzRun play_checked(const FuzzInput& input, const PlayOptions& options) {
    FuzzRun run;
    EditorState& state = run.state;
    auto broke = [&run](std::string what) {
        if (run.violation.empty() && !what.empty()) {
            run.violation = std::move(what);
        }
    };
    TableModel model;
    model.start_with(input);
    FuzzHost host(input.steps, input.break_asks, [&](std::span<const FuzzStep> coming) {
        if (options.follow_model) {
            broke(differences_now(state, model));
            model.press_together(coming);
        }
    });
    MemoryFileSystem files;
    if (input.saves_fail) {
        files.fail_reason = "No space left on device";
    }
    MemoryKeeper keeper;
    SavedText saved_text;
    std::ostringstream errors;
    Platform platform(host, files, errors, input.keeper ? &keeper : nullptr);
    int closes_seen = 0;
    auto check_saves = [&]() {
        for (; closes_seen < files.closes; ++closes_seen) {
            if (input.saves_fail) {
                continue;
            }
            const std::string& text = files.files[files.last_name()];
            run.saved.push_back(text);
            if (parse_picture_file(text) != stored_segments(state.segments)) {
                broke("a saved file does not hold the stored segments");
            }
        }
        if (input.keeper && keeper.saves != run.saved.size()) {
            broke("the keeper was told of " + std::to_string(keeper.saves) + " saves, not " +
                  std::to_string(run.saved.size()));
        }
    };
    // Compared whenever the keeper was told something or the table changed,
    // which is after every pass where it could differ.
    std::size_t told_seen = 0;
    auto check_keeper = [&]() {
        if (!input.keeper) {
            return;
        }
        broke(keeper.problem);
        const bool changed = saved_text.update(state.segments);
        if ((changed || keeper.told != told_seen) && keeper.held != saved_text.text()) {
            broke("the keeper does not hold what a save of the table writes");
        }
        told_seen = keeper.told;
    };
    try {
        state = started().state;
        platform.screen() = started().screen;
        // As the program opens a picture: read, entered after start-up and
        // told to the keeper before the first pass.
        if (input.opens_picture) {
            const std::string text = picture_file_text(input.picture, input.picture_style);
            const OpenedPicture opened = read_named_picture("PICTURE.BAS", text);
            if (opened.error || segments_of(opened.segments) != input.picture ||
                opened.note.has_value() !=
                    picture_style_recolours(input.picture_style, input.picture.size())) {
                broke("a picture written from grid points does not open as its segments: " +
                      opened.error.value_or("the segments or the note differ"));
            }
            enter_segments(state, platform.screen(), opened.segments);
            if (input.keeper) {
                keeper.table_opened(picture_text(state.segments));
            }
            if (stored_segments(state.segments) != segments_of(opened.segments)) {
                broke("the table is not the opened picture's segments");
            }
        }
        HostActionState actions;
        std::size_t next_screen_check = options.screen_every;
        for (;;) {
            ++run.passes;
            run_step(actions, state, platform);
            check_saves();
            broke(check_state(state));
            check_keeper();
            if (options.screen_every != 0 && host.taken() >= next_screen_check) {
                next_screen_check = host.taken() + options.screen_every;
                if (std::string broken = check_screen(platform.screen()); !broken.empty()) {
                    broke(std::move(broken) + " after " + std::to_string(host.taken()) + " steps");
                }
            }
        }
    } catch (const ProgramExit&) {
        run.ended = !host.ran_out();
    }
    check_saves();
    check_keeper();
    broke(check_screen(platform.screen()));
    run.keys = host.taken();
    if (options.follow_model) {
        broke(differences_from_model(run, model));
    }
    return run;
}

FuzzRun play_checked(const std::vector<ScriptStep>& keys, std::size_t screen_every) {
    return play_checked(input_of_keys(keys), {screen_every, false});
}

void TableModel::start_with(const FuzzInput& input) {
    if (input.opens_picture) {
        segments = input.picture;
    }
    saves_fail = input.saves_fail;
}

void TableModel::remember(std::vector<Segment> table) {
    undo_tables.push_back(std::move(table));
    if (undo_tables.size() > 1000) {
        undo_tables.pop_front();
    }
}

void TableModel::change_table(std::vector<Segment> table) {
    remember(segments);
    segments = std::move(table);
    redos.clear();
}

void TableModel::undo() {
    if (start) {
        redos.push_back({start, {}});
        start.reset();
    } else if (!undo_tables.empty()) {
        redos.push_back({std::nullopt, segments});
        segments = undo_tables.back();
        undo_tables.pop_back();
    }
}

void TableModel::redo() {
    if (redos.empty()) {
        return;
    }
    Redo step = redos.back();
    redos.pop_back();
    if (step.start) {
        start = step.start;
    } else {
        remember(segments);
        segments = step.table;
    }
}

void TableModel::go_to(std::pair<float, float> point) {
    // The arrow keys reach any grid point within their bounds.
    x = point.first;
    y = point.second;
}

void TableModel::space() {
    if (start) {
        std::vector<Segment> more = segments;
        more.push_back({start->first, start->second, x, y});
        change_table(std::move(more));
        start.reset();
    } else if (segments.size() < 100) {
        start = std::pair{x, y};
        redos.clear();
    }
}

void TableModel::point(const HostAction& action) {
    // The grid point nearest to the pixel, within the cursor's bounds.
    auto nearest = [](int pixel, float largest) {
        return std::clamp(static_cast<float>(std::lround(pixel / 5.0) * 5), 5.0F, largest);
    };
    const std::pair<float, float> at{nearest(action.x, 315), nearest(action.y, 195)};
    switch (action.kind) {
        case HostAction::Kind::press:
            pressed = at;
            dragging = false;
            go_to(at);
            break;
        case HostAction::Kind::drag:
            // Nothing happens until the pointer leaves the point it went
            // down on; then a segment starts there and follows it.
            if (!pressed || (!dragging && at == *pressed)) {
                break;
            }
            if (!dragging) {
                go_to(*pressed);
                space();
                dragging = true;
            }
            go_to(at);
            break;
        case HostAction::Kind::release:
            if (pressed && dragging) {
                go_to(at);
                space();
            }
            pressed.reset();
            dragging = false;
            break;
        case HostAction::Kind::mark:
            pressed.reset();
            dragging = false;
            go_to(at);
            space();
            break;
        case HostAction::Kind::undo:
        case HostAction::Kind::redo:
        // Nothing is kept where the model plays, so a reopen finds nothing.
        case HostAction::Kind::reopen:
            break;
    }
}

void TableModel::press_one(const FuzzStep& step) {
    if (ended || step.kind == FuzzStep::Kind::idle || step.kind == FuzzStep::Kind::break_key) {
        return;
    }
    if (step.kind == FuzzStep::Kind::action) {
        // Nothing is taken back or pointed at while a name is typed.
        if (in_prompt) {
            return;
        }
        if (step.action.kind == HostAction::Kind::undo) {
            undo();
        } else if (step.action.kind == HostAction::Kind::redo) {
            redo();
        } else {
            point(step.action);
        }
        return;
    }
    const KeyText& key = step.key;
    if (key.empty()) {
        return;
    }
    if (in_prompt) {
        const auto code = static_cast<unsigned char>(key[0]);
        if (code == 8 && name_length > 0) {
            --name_length;
        } else if (code >= 32 && code <= 126 && name_length < 8) {
            ++name_length;
        }
        if (key == "\r" && name_length > 0) {
            in_prompt = false;
            if (!saves_fail) {
                saves.push_back(segments);
            }
        }
        return;
    }
    if (key == "\x1b") {
        ended = true;
    } else if (key == "S" || key == "s") {
        in_prompt = true;
        name_length = 0;
    } else if (key == "C" || key == "c") {
        x = 160;
        y = 100;
        if (!segments.empty()) {
            change_table({});
        } else if (start) {
            redos.clear();
        }
        start.reset();
    } else if (key == extended_key('K') && x > 5) {
        x -= 5;
    } else if (key == extended_key('M') && x < 315) {
        x += 5;
    } else if (key == extended_key('H') && y > 5) {
        y -= 5;
    } else if (key == extended_key('P') && y < 195) {
        y += 5;
    } else if (key == " ") {
        space();
    }
}

void TableModel::press_together(std::span<const FuzzStep> steps) {
    if (ended) {
        return;
    }
    // A break drops every key waiting, those that came with it too.
    for (const FuzzStep& step : steps) {
        if (step.kind == FuzzStep::Kind::break_key) {
            ended = true;
            return;
        }
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].kind == FuzzStep::Kind::idle) {
            continue;
        }
        // Of drags that wait one right after another, only where the
        // pointer got to counts: the last takes the others' place.
        std::size_t next = i + 1;
        while (next < steps.size() && steps[next].kind == FuzzStep::Kind::idle) {
            ++next;
        }
        auto is_drag = [](const FuzzStep& step) {
            return step.kind == FuzzStep::Kind::action &&
                   step.action.kind == HostAction::Kind::drag;
        };
        if (next < steps.size() && is_drag(steps[i]) && is_drag(steps[next])) {
            continue;
        }
        press_one(steps[i]);
    }
}

void TableModel::press(const FuzzStep& step) {
    press_together(std::span(&step, 1));
}

void TableModel::press(const ScriptStep& step) {
    press(fuzz_step(step));
}

std::string differences_from_model(const FuzzRun& run, const TableModel& model) {
    std::ostringstream differences;
    if (run.ended != model.ended) {
        differences << (model.ended ? "the program went on after its end; "
                                    : "the program ended before its keys did; ");
    }
    if (stored_segments(run.state.segments) != model.segments) {
        differences << "the table (" << run.state.segments.segment_count
                    << " segments) is not the model's (" << model.segments.size() << "); ";
    }
    if (run.saved.size() != model.saves.size()) {
        differences << run.saved.size() << " saves, not " << model.saves.size() << "; ";
    }
    std::size_t first_other = 0;
    std::size_t others = 0;
    for (std::size_t i = 0; i < std::min(run.saved.size(), model.saves.size()); ++i) {
        if (parse_picture_file(run.saved[i]) != model.saves[i] && others++ == 0) {
            first_other = i + 1;
        }
    }
    if (others != 0) {
        differences << "save " << first_other << " holds another table";
        if (others > 1) {
            differences << " (and " << others - 1 << " later ones)";
        }
        differences << "; ";
    }
    std::string text = differences.str();
    if (!text.empty()) {
        text.resize(text.size() - 2);
    }
    return text;
}

}  // namespace linesketch::testing
