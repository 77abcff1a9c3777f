#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/key_text.h"

namespace linesketch {

// One step of a key script: a key press, Ctrl+Break, a poll with no key, or
// the host's undo or redo.
struct ScriptStep {
    enum class Kind { key, break_key, idle, undo, redo };
    Kind kind = Kind::idle;
    KeyText key;
    friend bool operator==(const ScriptStep&, const ScriptStep&) = default;
};

// A step in two bytes, so that a long script plays without a string per key:
// a character code (0 to 255), 256 + the scan code of an extended key,
// Ctrl+Break or a poll with no key.
using KeyCode = std::uint16_t;
inline constexpr KeyCode break_code = 512;
inline constexpr KeyCode idle_code = 513;
inline constexpr KeyCode undo_code = 514;
inline constexpr KeyCode redo_code = 515;

constexpr KeyCode char_code(char c) {
    return static_cast<unsigned char>(c);
}

constexpr KeyCode extended_code(char scan_code) {
    return static_cast<KeyCode>(256U + static_cast<unsigned char>(scan_code));
}

ScriptStep step_of(KeyCode code);
// And back: a key's text that is no key (empty, too long) is a poll with
// no key.
KeyCode code_of(const ScriptStep& step);

// The largest count after "*". A billion keys take seconds to play even
// where nothing is drawn; a larger count is a slip of the finger, and would
// keep the program busy for years.
inline constexpr std::uint64_t key_count_limit = 1'000'000'000;

// The most keys a whole script plays, every count multiplied out, so that
// no script, however its counts add up, runs for more than some minutes.
inline constexpr std::uint64_t key_total_limit = 10'000'000'000;

// A step played count times in a row: "Right*1000000" is one run.
struct KeyRun {
    KeyCode code = idle_code;
    std::uint64_t count = 0;
};

// Where a script is wrong: the line, the token and what is wrong with it.
struct ScriptError {
    int line = 0;
    std::string token;
    std::string problem;
    std::string message(const std::string& source) const;
};

// Reads a key script a block at a time, so that a script of any length runs
// in the same memory.
//
// Tokens are separated by white space and "#" starts a comment. A token of one
// character types it; Esc, Enter, Backspace, Tab, Space, Left, Right, Up, Down,
// Break and Idle name keys in any case, and Undo and Redo the host's undo and
// redo; "..." types each character inside
// (\" and \\ for a quote and a backslash; at most 4096 characters, on one
// line); any token may end in *N to repeat it, N from 1 to key_count_limit.
// A script plays at most key_total_limit keys in all.
// Where the headless host takes its steps from, a block of runs at a time.
class KeyRunSource {
  public:
    virtual ~KeyRunSource() = default;
    // The next steps as runs, as many as fit: none at the end.
    virtual std::size_t read_runs(std::span<KeyRun> runs) = 0;
};

class KeyScriptReader final : public KeyRunSource {
  public:
    explicit KeyScriptReader(std::istream& input, std::size_t block_size = 65536)
        : input_(input), block_((block_size > 0 ? block_size : 1) + block_padding) {}

    // The next step, or nothing at the end of the script or at its first
    // error, which error() then tells. Each token is read in full here, with
    // every check; read_runs must play exactly what this plays.
    std::optional<ScriptStep> next();

    // The next steps as runs, as many as fit: none at the end of the script
    // or at its first error. The common tokens are taken straight from the
    // block; anything else goes through the full reading of next(), which
    // also words any mistake.
    std::size_t read_runs(std::span<KeyRun> runs) override;

    // Reads past the next token without playing it, so that a script can be
    // checked whole before it runs. False at the end or at an error.
    bool skip_token();

    // Reads the rest of the script without playing it, as fast as read_runs
    // reads it; error() then tells where it is wrong, if anywhere.
    void skip_rest();

    const std::optional<ScriptError>& error() const { return error_; }

  private:
    std::size_t take_runs(KeyRun* runs, std::size_t room, bool playing);
    std::size_t scan_block(KeyRun* runs, std::size_t room, bool playing);
    bool read_token();
    std::string read_word();
    int peek();
    int get();
    bool fail(std::string_view token, std::string problem);
    bool count_keys(std::uint64_t keys);

    std::istream& input_;
    // The script is read in large blocks and taken apart a token at a time,
    // so that neither a long script nor a long line is ever held whole. The
    // block ends in 8 more bytes, so that 8 may be looked at from any byte.
    static constexpr std::size_t block_padding = 8;
    std::vector<char> block_;
    std::size_t block_start_ = 0;
    std::size_t block_end_ = 0;
    bool at_end_ = false;
    int line_number_ = 1;
    int token_line_ = 1;
    std::string token_;  // the token's text as written, for messages
    // The token being played: its steps, which one comes next, and how many
    // more times the whole token is to be played after this time.
    std::vector<KeyCode> token_steps_;
    std::size_t step_index_ = 0;
    std::uint64_t repeats_left_ = 0;
    // The keys of every token read so far, counts multiplied out.
    std::uint64_t total_keys_ = 0;
    std::optional<ScriptError> error_;
};

// The steps of a script one at a time, taken from their source a block of
// block_runs runs at a time.
template <std::size_t block_runs>
class KeyRunCursor {
  public:
    explicit KeyRunCursor(KeyRunSource& source) : reader_(source) {}

    // The next step's code, or nothing at the end of the script.
    std::optional<KeyCode> next() {
        if (index_ == count_) {
            count_ = reader_.read_runs(runs_);
            index_ = 0;
            if (count_ == 0) {
                return std::nullopt;
            }
        }
        KeyRun& run = runs_[index_];
        if (--run.count == 0) {
            ++index_;
        }
        return run.code;
    }

  private:
    KeyRunSource& reader_;
    std::array<KeyRun, block_runs> runs_{};
    std::size_t index_ = 0;
    std::size_t count_ = 0;
};

// Reads a whole script and says where it is first wrong, if anywhere.
std::optional<ScriptError> check_key_script(std::istream& input);

}  // namespace linesketch
