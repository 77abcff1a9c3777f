#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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
// after every pass and after every save.
FuzzRun play_checked(const std::vector<ScriptStep>& keys);

}  // namespace linesketch::testing
