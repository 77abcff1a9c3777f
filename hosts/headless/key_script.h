#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_text.h"

namespace linesketch {

// One step of a key script: a key press, Ctrl+Break, a poll with no key, or
// the host's undo, redo or reopen.
struct ScriptStep {
    enum class Kind { key, break_key, idle, undo, redo, reopen };
    Kind kind = Kind::idle;
    KeyText key;
    friend bool operator==(const ScriptStep&, const ScriptStep&) = default;
};

// A step in two bytes, so that a long script plays without a string per key:
// a character code (0 to 255), 256 + the scan code of an extended key,
// Ctrl+Break, a poll with no key, or the host's undo, redo or reopen.
using StepCode = std::uint16_t;
inline constexpr StepCode break_code = 512;
inline constexpr StepCode idle_code = 513;
inline constexpr StepCode undo_code = 514;
inline constexpr StepCode redo_code = 515;
inline constexpr StepCode reopen_code = 516;

constexpr StepCode char_code(char c) {
    return static_cast<unsigned char>(c);
}

constexpr StepCode extended_code(char scan_code) {
    return static_cast<StepCode>(256U + static_cast<unsigned char>(scan_code));
}

ScriptStep step_of(StepCode code);
// And back: a key's text that is no key (empty, too long) is a poll with
// no key.
StepCode code_of(const ScriptStep& step);

// The largest count after "*". A billion keys take seconds to play even
// where nothing is drawn; a larger count is a slip of the finger, and would
// keep the program busy for years.
inline constexpr std::uint64_t key_count_limit = 1'000'000'000;

// The most keys a whole script plays, every count multiplied out, so that
// no script, however its counts add up, runs for more than some minutes.
inline constexpr std::uint64_t key_total_limit = 10'000'000'000;

// A step played count times in a row: "Right*1000000" is one run.
struct StepRun {
    StepCode code = idle_code;
    std::uint64_t count = 0;
    friend bool operator==(const StepRun&, const StepRun&) = default;
};

// Where a script is wrong: the line, the token and what is wrong with it.
struct ScriptError {
    int line = 0;
    std::string token;
    std::string problem;
    std::string message(const std::string& source) const;
    friend bool operator==(const ScriptError&, const ScriptError&) = default;
};

// Reads a key script a token at a time from blocks of block_size bytes, so
// that a script of any length, or a line of any length, runs in the same
// memory.
//
// Tokens are separated by white space and "#" starts a comment. A token of one
// character types it; Esc, Enter, Backspace, Tab, Space, Left, Right, Up, Down,
// Break and Idle name keys in any case, and Undo, Redo and Reopen the host's
// undo, redo and reopen (the newest drawing an earlier session kept); "..." types each character
// inside (\" and \\ for a quote and a backslash; at most 4096 characters, on one line); any token
// may end in *N to repeat it, N from 1 to key_count_limit. A script plays at most key_total_limit
// keys in all.
//
// A token is read only when the steps before it have been played, so that
// a script that grows as it plays (the program's own errors written to its
// end) is read as it stands then.
class KeyScriptReader {
  public:
    explicit KeyScriptReader(std::istream& input, std::size_t block_size = 65536)
        : input_(input), block_(block_size > 0 ? block_size : 1) {}

    // The next run of steps, or nothing at the end of the script or at its
    // first error, which error() then tells. A key with a count is one run;
    // a quoted token gives a run for each of its characters, every time it
    // is repeated.
    std::optional<StepRun> next_run();

    // The next step's code, taken from the runs one at a time: a script is
    // played either by runs or by steps, never both.
    std::optional<StepCode> next_code();

    // The same step as a ScriptStep, for callers that want the key's text.
    std::optional<ScriptStep> next();

    // Reads the rest of the script without playing it, counts checked but
    // not multiplied out, so that a script can be checked whole before it
    // runs; error() then tells where it is wrong, if anywhere.
    void skip_rest();

    const std::optional<ScriptError>& error() const { return error_; }

  private:
    bool skip_blanks();
    bool read_token();
    bool read_quoted();
    void read_word(std::string& word);
    bool fill();
    bool read_block();
    int peek();
    int get();
    bool fail(std::string_view token, std::string problem);

    std::istream& input_;
    // The bytes read and not yet taken are block_[block_start_, block_end_).
    std::vector<char> block_;
    std::size_t block_start_ = 0;
    std::size_t block_end_ = 0;
    bool at_end_ = false;
    // The line of the next byte, and the line the last token starts on.
    int line_number_ = 1;
    int token_line_ = 1;
    // The token as written, for messages.
    std::string token_text_;
    // The token being played: its steps, which one comes next, and how many
    // times the whole token is still to be played, this time included.
    std::vector<StepCode> token_steps_;
    std::size_t step_index_ = 0;
    std::uint64_t plays_left_ = 0;
    // What is left of the run next_code() is taking steps from.
    StepRun current_run_;
    // The keys of every token read so far, counts multiplied out.
    std::uint64_t total_keys_ = 0;
    std::optional<ScriptError> error_;
};

// Reads a whole script and says where it is first wrong, if anywhere.
std::optional<ScriptError> check_key_script(std::istream& input);

}  // namespace linesketch
