#include "support/key_fuzzer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>

#include "editor/run_editor.h"
#include "hosts/headless/headless_host.h"
#include "platform/platform.h"
#include "save/picture_file.h"
#include "save/picture_reader.h"
#include "support/memory_file_system.h"

namespace linesketch::testing {

std::vector<ScriptStep> keys_from_bytes(const std::uint8_t* data, std::size_t size) {
    std::vector<ScriptStep> keys;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const auto code = static_cast<char>(data[i + 1]);
        // The first byte's low two bits choose what the second byte means.
        static constexpr std::array<ScriptStep::Kind, 4> kinds = {
            ScriptStep::Kind::key, ScriptStep::Kind::key, ScriptStep::Kind::break_key,
            ScriptStep::Kind::idle};
        // 0xFE and 0xFF are the host's undo and redo.
        if (data[i] >= 0xFE) {
            keys.push_back({data[i] == 0xFE ? ScriptStep::Kind::undo : ScriptStep::Kind::redo, {}});
            continue;
        }
        const unsigned choice = data[i] % 4U;
        KeyText key;
        if (choice == 0) {
            key = char_key(code);
        } else if (choice == 1) {
            key = extended_key(code);
        }
        keys.push_back({kinds[choice], key});
    }
    return keys;
}

std::vector<std::uint8_t> bytes_from_keys(const std::vector<ScriptStep>& keys) {
    std::vector<std::uint8_t> bytes;
    for (const ScriptStep& key : keys) {
        switch (key.kind) {
            case ScriptStep::Kind::key:
                bytes.push_back(key.key.size() == 2 ? 1 : 0);
                bytes.push_back(static_cast<std::uint8_t>(key.key.back()));
                break;
            case ScriptStep::Kind::break_key:
                bytes.insert(bytes.end(), {2, 0});
                break;
            case ScriptStep::Kind::idle:
                bytes.insert(bytes.end(), {3, 0});
                break;
            case ScriptStep::Kind::undo:
                bytes.insert(bytes.end(), {0xFE, 0});
                break;
            case ScriptStep::Kind::redo:
                bytes.insert(bytes.end(), {0xFF, 0});
                break;
            case ScriptStep::Kind::reopen:
                // The fuzzers keep no drawings, so nothing can be reopened:
                // it plays as a poll with no key.
                bytes.insert(bytes.end(), {3, 0});
                break;
        }
    }
    return bytes;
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

}  // namespace

FuzzRun play_checked(const std::vector<ScriptStep>& keys, std::size_t screen_every) {
    FuzzRun run;
    std::size_t next = 0;
    bool keys_over = false;
    HeadlessHost host([&]() -> std::optional<ScriptStep> {
        if (next >= keys.size()) {
            keys_over = true;
            return std::nullopt;
        }
        return keys[next++];
    });
    MemoryFileSystem files;
    std::ostringstream errors;
    Platform platform(host, files, errors);
    EditorState& state = run.state;
    auto check_saves = [&]() {
        while (run.saved.size() < static_cast<std::size_t>(files.closes)) {
            const std::string& text = files.files[files.last_name()];
            run.saved.push_back(text);
            if (parse_picture_file(text) != stored_segments(state.segments) &&
                run.violation.empty()) {
                run.violation = "a saved file does not hold the stored segments";
            }
        }
    };
    try {
        state = started().state;
        platform.screen() = started().screen;
        HostActionState actions;
        std::size_t next_screen_check = screen_every;
        for (;;) {
            run_step(actions, state, platform);
            check_saves();
            if (std::string broken = check_state(state); !broken.empty() && run.violation.empty()) {
                run.violation = std::move(broken);
            }
            if (screen_every != 0 && next >= next_screen_check) {
                next_screen_check = next + screen_every;
                if (std::string broken = check_screen(platform.screen());
                    !broken.empty() && run.violation.empty()) {
                    run.violation = std::move(broken) + " after " + std::to_string(next) + " keys";
                }
            }
        }
    } catch (const ProgramExit&) {
        run.ended = !keys_over;
    }
    check_saves();
    if (std::string broken = check_screen(platform.screen());
        !broken.empty() && run.violation.empty()) {
        run.violation = std::move(broken);
    }
    run.keys = next;
    return run;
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

void TableModel::press(const ScriptStep& step) {
    // Nothing is kept where the model plays, so a reopen finds nothing.
    if (ended || step.kind == ScriptStep::Kind::idle || step.kind == ScriptStep::Kind::reopen) {
        return;
    }
    if (step.kind == ScriptStep::Kind::undo || step.kind == ScriptStep::Kind::redo) {
        // Nothing is taken back while a name is typed.
        if (!in_prompt) {
            step.kind == ScriptStep::Kind::undo ? undo() : redo();
        }
        return;
    }
    if (step.kind == ScriptStep::Kind::break_key) {
        ended = true;
        return;
    }
    const KeyText& key = step.key;
    if (in_prompt) {
        const auto code = static_cast<unsigned char>(key[0]);
        if (code == 8 && name_length > 0) {
            --name_length;
        } else if (code >= 32 && code <= 126 && name_length < 8) {
            ++name_length;
        }
        if (key == "\r" && name_length > 0) {
            in_prompt = false;
            saves.push_back(segments);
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
