#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "editor/editor_state.h"
#include "hosts/headless/key_script.h"
#include "platform/host_action.h"
#include "platform/screen.h"

namespace linesketch::testing {

struct Segment {
    float x1, y1, x2, y2;
    friend bool operator==(const Segment&, const Segment&) = default;
};

// One thing the user does: a key, Ctrl+Break, a poll with no key, or one of
// the host's actions (undo, redo, the pointer). A step may come at the same
// poll as the one before it, so that several wait in the queue at once.
struct FuzzStep {
    enum class Kind : std::uint8_t { key, break_key, idle, action };
    Kind kind = Kind::idle;
    KeyText key;
    HostAction action;
    bool with_previous = false;
    friend bool operator==(const FuzzStep&, const FuzzStep&) = default;
};

// The same step of a key script, alone at its poll.
FuzzStep fuzz_step(const ScriptStep& step);

// A whole run: a picture opened at the start (written as a save writes it,
// or in one of the ways a person may), whether the break asks for a key,
// whether saves fail and whether a keeper of unsaved drawings follows the
// table, then the steps. A poll that finds the queue empty
// brings the next steps that come together; one that finds it holding any
// brings none.
struct FuzzInput {
    bool opens_picture = false;
    std::vector<Segment> picture;    // on the grid, at most 100
    std::uint8_t picture_style = 0;  // 0: as a save writes it (see picture_file_text)
    bool break_asks = false;         // the break asks for a key, which the next poll answers
    bool saves_fail = false;         // every save fails, as on a full disk
    // A keeper in memory, which must hold what a save of the table writes
    // after every pass. Telling it writes the table out after every change,
    // which in a long run of changes costs more than all the rest.
    bool keeper = true;
    std::vector<FuzzStep> steps;
    friend bool operator==(const FuzzInput&, const FuzzInput&) = default;
};

// Each key alone at its poll.
FuzzInput input_of_keys(const std::vector<ScriptStep>& keys);

// Reads bytes as a run. The first byte's bits: 1 opens a picture, 2 makes
// the break ask, 4 and 8 together make saves fail, 16 leaves the keeper out. An opened picture is a
// count (0 to 100), a style and four bytes a segment, each a grid point's
// column or row. Then two bytes a step: the first's bit 128 brings it with
// the step before, its low six bits choose what it is (a character code,
// NUL and a scan code, a poll with no key, undo, redo, the pointer, and
// Ctrl+Break one time in 64) and the second gives the code. The pointer
// takes four bytes more, x and y, on the picture (0..319, 0..199) or, with
// bit 64 of the first, anywhere. Every character code and every scan code
// can be reached.
FuzzInput input_from_bytes(const std::uint8_t* data, std::size_t size);
std::vector<std::uint8_t> bytes_from_input(const FuzzInput& input);

// The picture file that holds the segments: as a save writes it for style
// 0, else in a person's ways that each bit of the style picks (lower case,
// spaces and tabs, LF ends, leading zeros, no colour, blank lines, a byte
// order mark, no end after the last line, another colour on the first).
std::string picture_file_text(const std::vector<Segment>& segments, std::uint8_t style);
// Whether such a file names a colour other than the save's own.
bool picture_style_recolours(std::uint8_t style, std::size_t segments);

std::vector<Segment> stored_segments(const SegmentTable& table);

// Reads a picture file back; nothing unless it is exactly what a save writes.
std::optional<std::vector<Segment>> parse_picture_file(const std::string& text);

// What must hold of the state after every pass, cheap enough for each:
// empty when it does, else what broke.
std::string check_state(const EditorState& state);

// What must hold of the whole screen: only the editor's own colours. It
// reads all 64,000 pixels, so a run checks it once, at its end.
std::string check_screen(const Screen& screen);

// Both of them.
std::string check_after_pass(const EditorState& state, const Screen& screen);

struct FuzzRun {
    std::string violation;           // empty when every check held
    EditorState state;               // as the run left it
    std::vector<std::string> saved;  // each saved file's text, in order
    bool ended = false;              // Esc or Ctrl+Break ended the program
    std::size_t keys = 0;            // steps played, for the fuzzer's count
    std::size_t passes = 0;          // turns of the editor's loop: passes and actions
};

struct PlayOptions {
    // The whole screen after every this many steps too, for runs much
    // longer than the fuzzer's; 0 for only at the end.
    std::size_t screen_every = 0;
    // The model of the table played beside the editor: whenever the queue
    // is empty the cursor, the start point and the table are the model's,
    // and at the end how the run ended and every save.
    bool follow_model = false;
};

// Plays a run through the editor on the in-memory platform, checking the
// state and what the keeper holds after every pass, every save as it is made
// and the whole screen at the end.
FuzzRun play_checked(const FuzzInput& input, const PlayOptions& options = {});
FuzzRun play_checked(const std::vector<ScriptStep>& keys, std::size_t screen_every = 0);

// A second, plain model of what the user's steps do to the table, written
// from what the user sees rather than from the editor's code.
struct TableModel {
    float x = 160;
    float y = 100;
    std::optional<std::pair<float, float>> start;
    std::vector<Segment> segments;
    bool in_prompt = false;
    int name_length = 0;
    bool ended = false;
    bool saves_fail = false;
    std::vector<std::vector<Segment>> saves;
    // The history of tables: what undo goes back to (the last 1000 changes),
    // and what redo puts back (a start point, or a table).
    std::deque<std::vector<Segment>> undo_tables;
    struct Redo {
        std::optional<std::pair<float, float>> start;
        std::vector<Segment> table;
    };
    std::vector<Redo> redos;
    // The grid point the pointer's button went down on, while it is held,
    // and whether it has left it (a segment is under way).
    std::optional<std::pair<float, float>> pressed;
    bool dragging = false;

    // What a run's start gives: the picture opened, how saves go.
    void start_with(const FuzzInput& input);
    // Steps that come at one poll, with the queue empty.
    void press_together(std::span<const FuzzStep> steps);
    // A step alone at its poll.
    void press(const FuzzStep& step);
    void press(const ScriptStep& step);

  private:
    void press_one(const FuzzStep& step);
    void point(const HostAction& action);
    void go_to(std::pair<float, float> point);
    void space();
    void remember(std::vector<Segment> table);
    void change_table(std::vector<Segment> table);
    void undo();
    void redo();
};

// Where a run and the model of the same steps disagree (how it ended, the
// table it left, each saved file): empty when they agree.
std::string differences_from_model(const FuzzRun& run, const TableModel& model);

}  // namespace linesketch::testing
