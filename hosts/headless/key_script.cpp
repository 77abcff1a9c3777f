#include "hosts/headless/key_script.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ios>
#include <string_view>
#include <utility>

namespace linesketch {
namespace {

// The keys a script may name, in small letters (a name is read in any
// case), the arrows and Space first, as most tokens are.
constexpr std::array<std::pair<std::string_view, StepCode>, 14> key_names = {{
    {"left", extended_code(scan_left)},
    {"right", extended_code(scan_right)},
    {"up", extended_code(scan_up)},
    {"down", extended_code(scan_down)},
    {"space", char_code(' ')},
    {"esc", char_code(key_escape)},
    {"enter", char_code(key_enter)},
    {"backspace", char_code(key_backspace)},
    {"tab", char_code(key_tab)},
    {"break", break_code},
    {"idle", idle_code},
    {"undo", undo_code},
    {"redo", redo_code},
    {"reopen", reopen_code},
}};

char small_letter(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool typeable(char c) {
    return c >= 32 && c <= 126;
}

// The key a token without its count stands for: one character to type, or
// a key's name.
std::optional<StepCode> word_code(std::string_view word) {
    if (word.size() == 1) {
        return typeable(word[0]) ? std::optional(char_code(word[0])) : std::nullopt;
    }
    for (const auto& [name, code] : key_names) {
        if (std::ranges::equal(word, name, {}, small_letter)) {
            return code;
        }
    }
    return std::nullopt;
}

// A token's key and its count after the last "*", if it has one ("Left*3"
// is "Left" and "3"; "*" alone is a character).
struct CountedWord {
    std::string_view base;
    std::optional<std::string_view> count;
};

CountedWord split_count(std::string_view word) {
    const std::size_t star = word.rfind('*');
    if (star == std::string_view::npos || star == 0) {
        return {word, std::nullopt};
    }
    return {word.substr(0, star), word.substr(star + 1)};
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads the count after "*" into value; what is wrong with it, if anything.
std::optional<std::string> read_count(std::string_view digits, std::uint64_t& value) {
    if (digits.empty()) {
        return "missing count after *";
    }
    value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return "count must be a whole number";
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (key_count_limit - digit) / 10) {
            return "count is larger than " + std::to_string(key_count_limit) +
                   ", the largest a script may use";
        }
        value = value * 10 + digit;
    }
    if (value == 0) {
        return "count must be at least 1";
    }
    return std::nullopt;
}

// Shows a token as the user can read it, whatever bytes it holds.
std::string printable(std::string_view token) {
    std::string shown;
    for (const char c : token) {
        if (typeable(c)) {
            shown += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
            shown += escaped;
        }
    }
    return shown;
}

}  // namespace

ScriptStep step_of(StepCode code) {
    if (code < 256) {
        return {ScriptStep::Kind::key, char_key(static_cast<char>(code))};
    }
    if (code < break_code) {
        return {ScriptStep::Kind::key, extended_key(static_cast<char>(code - 256))};
    }
    switch (code) {
        case break_code:
            return {ScriptStep::Kind::break_key, {}};
        case undo_code:
            return {ScriptStep::Kind::undo, {}};
        case redo_code:
            return {ScriptStep::Kind::redo, {}};
        case reopen_code:
            return {ScriptStep::Kind::reopen, {}};
        default:
            return {ScriptStep::Kind::idle, {}};
    }
}

StepCode code_of(const ScriptStep& step) {
    switch (step.kind) {
        case ScriptStep::Kind::key:
            if (step.key.size() == 1) {
                return char_code(step.key[0]);
            }
            if (step.key.size() == 2 && step.key[0] == '\0') {
                return extended_code(step.key[1]);
            }
            break;
        case ScriptStep::Kind::break_key:
            return break_code;
        case ScriptStep::Kind::undo:
            return undo_code;
        case ScriptStep::Kind::redo:
            return redo_code;
        case ScriptStep::Kind::reopen:
            return reopen_code;
        case ScriptStep::Kind::idle:
            break;
    }
    return idle_code;
}

std::string ScriptError::message(const std::string& source) const {
    const std::string place = source + ":" + std::to_string(line) + ": " + problem;
    return token.empty() ? place : place + ": " + printable(token);
}

bool KeyScriptReader::fail(std::string_view token, std::string problem) {
    error_ = ScriptError{token_line_, std::string(token), std::move(problem)};
    return false;
}

// True when there is a byte to read, reading the next block when the last
// one is used up.
bool KeyScriptReader::fill() {
    return block_start_ < block_end_ || read_block();
}

// Reads the next block of the script; false at its end.
bool KeyScriptReader::read_block() {
    if (at_end_) {
        return false;
    }
    std::streamsize got = 0;
    try {
        got = input_.rdbuf()->sgetn(block_.data(), static_cast<std::streamsize>(block_.size()));
    } catch (const std::ios_base::failure&) {
        got = 0;
        if (!error_) {
            fail({}, "cannot read the script");
        }
    }
    block_start_ = 0;
    block_end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    at_end_ = block_end_ == 0;
    return !at_end_;
}

// The next byte of the script without taking it, or -1 at its end.
int KeyScriptReader::peek() {
    return fill() ? static_cast<unsigned char>(block_[block_start_]) : -1;
}

int KeyScriptReader::get() {
    const int c = peek();
    if (c != -1) {
        ++block_start_;
        line_number_ += c == '\n' ? 1 : 0;
    }
    return c;
}

// Adds to word the characters up to the next white space, "#" or the end,
// taken from the block a stretch at a time. Anything longer than this is no
// key, so only its start is kept for the message.
void KeyScriptReader::read_word(std::string& word) {
    constexpr std::size_t longest_kept = 64;
    std::size_t kept = 0;
    bool cut = false;
    while (fill()) {
        const char* const start = block_.data() + block_start_;
        const char* const end = block_.data() + block_end_;
        const char* const stop =
            std::find_if(start, end, [](char c) { return is_space(c) || c == '#'; });
        const auto length = static_cast<std::size_t>(stop - start);
        const std::size_t taken = std::min(length, longest_kept - kept);
        word.append(start, taken);
        kept += taken;
        cut = cut || taken < length;
        block_start_ += length;
        if (stop != end) {
            break;
        }
    }
    if (cut) {
        word += "...";
    }
}

// Reads a quoted token's text into token_text_ and the characters it types
// into token_steps_. False, with the error, when it is wrong.
bool KeyScriptReader::read_quoted() {
    constexpr std::size_t longest_quote = 4096;
    token_text_ = static_cast<char>(get());
    for (int c = peek(); c != -1 && c != '\n'; c = peek()) {
        get();
        token_text_ += static_cast<char>(c);
        if (c == '"') {
            return true;
        }
        if (c == '\\') {
            const int escaped = peek();
            if (escaped != '"' && escaped != '\\') {
                if (escaped != -1 && escaped != '\n') {
                    token_text_ += static_cast<char>(get());
                }
                return fail(token_text_, "unknown escape");
            }
            c = get();
            token_text_ += static_cast<char>(c);
        }
        if (!typeable(static_cast<char>(c))) {
            return fail(token_text_, "cannot type this character");
        }
        if (token_steps_.size() == longest_quote) {
            return fail(token_text_.substr(0, 16) + "...", "quoted text is too long");
        }
        token_steps_.push_back(char_code(static_cast<char>(c)));
    }
    return fail(token_text_, "unclosed quote");
}

// Takes the white space and comments before the next token. False at the
// end of the script.
bool KeyScriptReader::skip_blanks() {
    for (int c = peek(); c != -1; c = peek()) {
        if (c == '#') {
            while (c != -1 && c != '\n') {
                c = get();
            }
        } else if (is_space(static_cast<char>(c))) {
            get();
        } else {
            return true;
        }
    }
    return false;
}

// Reads the next token into token_steps_ and plays_left_. False at the end
// of the script or at an error.
bool KeyScriptReader::read_token() {
    if (!skip_blanks()) {
        return false;
    }
    token_line_ = line_number_;
    token_steps_.clear();
    step_index_ = 0;
    plays_left_ = 0;

    std::string_view base;
    std::optional<std::string_view> count;
    const bool quoted = peek() == '"';
    if (quoted) {
        if (!read_quoted()) {
            return false;
        }
        const std::size_t quote_end = token_text_.size();
        read_word(token_text_);
        if (token_text_.size() > quote_end) {
            if (token_text_[quote_end] != '*') {
                return fail(token_text_, "unknown key");
            }
            count = std::string_view(token_text_).substr(quote_end + 1);
        }
    } else {
        token_text_.clear();
        read_word(token_text_);
        const CountedWord split = split_count(token_text_);
        base = split.base;
        count = split.count;
    }

    std::uint64_t times = 1;
    if (count) {
        if (std::optional<std::string> problem = read_count(*count, times)) {
            return fail(token_text_, std::move(*problem));
        }
    }
    if (!quoted) {
        const std::optional<StepCode> code = word_code(base);
        if (!code) {
            return fail(token_text_,
                        base.size() == 1 ? "cannot type this character" : "unknown key");
        }
        token_steps_.push_back(*code);
    }
    // At most 4096 steps times a count within its limit: no overflow.
    const std::uint64_t keys = token_steps_.size() * times;
    if (keys > key_total_limit - total_keys_) {
        return fail(token_text_, "more than " + std::to_string(key_total_limit) +
                                     " keys in all, the most a script may play");
    }
    total_keys_ += keys;
    plays_left_ = token_steps_.empty() ? 0 : times;
    return true;
}

std::optional<StepRun> KeyScriptReader::next_run() {
    while (!error_) {
        if (step_index_ < token_steps_.size()) {
            if (token_steps_.size() == 1) {
                // One key, however many times, is one run.
                step_index_ = 1;
                return StepRun{token_steps_[0], std::exchange(plays_left_, 0)};
            }
            return StepRun{token_steps_[step_index_++], 1};
        }
        if (plays_left_ > 1) {
            --plays_left_;
            step_index_ = 0;
        } else if (!read_token()) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<StepCode> KeyScriptReader::next_code() {
    if (current_run_.count == 0) {
        const std::optional<StepRun> run = next_run();
        if (!run) {
            return std::nullopt;
        }
        current_run_ = *run;
    }
    --current_run_.count;
    return current_run_.code;
}

std::optional<ScriptStep> KeyScriptReader::next() {
    const std::optional<StepCode> code = next_code();
    return code ? std::optional(step_of(*code)) : std::nullopt;
}

void KeyScriptReader::skip_rest() {
    current_run_ = {};
    while (!error_ && read_token()) {
    }
    token_steps_.clear();
    plays_left_ = 0;
}

std::optional<ScriptError> check_key_script(std::istream& input) {
    KeyScriptReader reader(input);
    reader.skip_rest();
    return reader.error();
}

}  // namespace linesketch
