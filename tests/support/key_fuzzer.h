#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/editor_state.h"
#include "hosts/headless/key_script.h"
#include "platform/screen.h"

namespace linesketch::testing {

// Turns bytes into key presses, two bytes a press: the first chooses what
// (a character code, NUL and a scan code, Ctrl+Break, or no key; 0xFE and
// 0xFF the host's undo and redo), the second gives the code. Every character
// code and every scan code can be reached.
std::vector<ScriptStep> keys_from_bytes(const std::uint8_t* data, std::size_t size);
std::vector<std::uint8_t> bytes_from_keys(const std::vector<ScriptStep>& keys);

struct Segment {
    float x1, y1, x2, y2;
    friend bool operator==(const Segment&, const Segment&) = default;
};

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
    std::size_t keys = 0;            // keys played, for the fuzzer's count
};

// Plays the keys through the editor on the in-memory platform, checking
// the state after every pass, every save as it is made and the whole screen
// at the end; with screen_every, the whole screen after every screen_every
// keys too, for runs much longer than the fuzzer's.
FuzzRun play_checked(const std::vector<ScriptStep>& keys, std::size_t screen_every = 0);

// A second, plain model of what the keys do to the table, written from what
// the user sees rather than from the editor's code.
struct TableModel {
    float x = 160;
    float y = 100;
    std::optional<std::pair<float, float>> start;
    std::vector<Segment> segments;
    bool in_prompt = false;
    int name_length = 0;
    bool ended = false;
    std::vector<std::vector<Segment>> saves;
    // The history of tables: what undo goes back to (the last 1000 changes),
    // and what redo puts back (a start point, or a table).
    std::deque<std::vector<Segment>> undo_tables;
    struct Redo {
        std::optional<std::pair<float, float>> start;
        std::vector<Segment> table;
    };
    std::vector<Redo> redos;

    void press(const ScriptStep& step);

  private:
    void remember(std::vector<Segment> table);
    void change_table(std::vector<Segment> table);
    void undo();
    void redo();
};

// Where a run and the model of the same keys disagree (how it ended, the
// table it left, each saved file): empty when they agree.
std::string differences_from_model(const FuzzRun& run, const TableModel& model);

}  // namespace linesketch::testing
