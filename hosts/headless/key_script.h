#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "platform/key_text.h"

namespace linesketch {

// One step of a key script: a key press, Ctrl+Break, or a poll with no key.
struct ScriptStep {
    enum class Kind { key, break_key, idle };
    Kind kind = Kind::idle;
    KeyText key;
    friend bool operator==(const ScriptStep&, const ScriptStep&) = default;
};

// Where a script is wrong: the line, the token and what is wrong with it.
struct ScriptError {
    int line = 0;
    std::string token;
    std::string problem;
    std::string message(const std::string& source) const;
};

// Reads a key script one step at a time, so that a script of any length runs
// in the same memory.
//
// Tokens are separated by white space and "#" starts a comment. A token of one
// character types it; Esc, Enter, Backspace, Tab, Space, Left, Right, Up, Down,
// Break and Idle name keys in any case; "..." types each character inside
// (\" and \\ for a quote and a backslash; at most 4096 characters, on one
// line); any token may end in *N to repeat it.
class KeyScriptReader {
  public:
    explicit KeyScriptReader(std::istream& input) : input_(input) {}

    // The next step, or nothing at the end of the script or at its first
    // error, which error() then tells.
    std::optional<ScriptStep> next();

    // Reads past the next token without playing it, so that a script can be
    // checked whole before it runs. False at the end or at an error.
    bool skip_token();

    const std::optional<ScriptError>& error() const { return error_; }

  private:
    bool read_token();
    std::string read_word();
    int peek();
    int get();
    bool fail(std::string_view token, std::string problem);

    std::istream& input_;
    // The script is read in large blocks and taken apart a character at a
    // time, so that neither a long script nor a long line is ever held whole.
    std::vector<char> block_ = std::vector<char>(65536);
    std::size_t block_start_ = 0;
    std::size_t block_end_ = 0;
    bool at_end_ = false;
    int line_number_ = 1;
    int token_line_ = 1;
    std::string token_;  // the token's text as written, for messages
    // The token being played: its steps, which one comes next, and how many
    // more times the whole token is to be played after this time.
    std::vector<ScriptStep> token_steps_;
    std::size_t step_index_ = 0;
    std::uint64_t repeats_left_ = 0;
    std::optional<ScriptError> error_;
};

// Reads a whole script and says where it is first wrong, if anywhere.
std::optional<ScriptError> check_key_script(std::istream& input);

}  // namespace linesketch
