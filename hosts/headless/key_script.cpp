#include "hosts/headless/key_script.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ios>
#include <limits>

namespace linesketch {
namespace {

// Up to 8 bytes of a word as one number, the first byte lowest.
constexpr std::uint64_t packed(std::string_view word) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < word.size() && i < 8; ++i) {
        value |= std::uint64_t{static_cast<unsigned char>(word[i])} << (8 * i);
    }
    return value;
}

// A number with bit 5 set in each of the first length bytes (up to 8).
constexpr std::uint64_t small_letters(std::size_t length) {
    constexpr std::uint64_t all = 0x2020202020202020U;
    return length >= 8 ? all : all >> (8 * (8 - length));
}

// Names of up to 8 letters are looked up by a hash of the packed name: one
// comparison, where a chain of them would be mispredicted on every token of
// a script that mixes keys. The multiplier was found to give each name its
// own slot; building the table checks that.
struct NameSlot {
    std::uint64_t name = 0;
    KeyCode code = idle_code;
};

constexpr std::uint64_t name_multiplier = 0xd658c99a206c2857U;

constexpr std::size_t name_slot(std::uint64_t name) {
    return static_cast<std::size_t>((name * name_multiplier) >> 60);
}

constexpr std::array<NameSlot, 16> name_slots = [] {
    const std::array<NameSlot, 12> names = {{
        {packed("esc"), char_code(key_escape)},
        {packed("enter"), char_code(key_enter)},
        {packed("tab"), char_code(key_tab)},
        {packed("space"), char_code(' ')},
        {packed("left"), extended_code(scan_left)},
        {packed("right"), extended_code(scan_right)},
        {packed("up"), extended_code(scan_up)},
        {packed("down"), extended_code(scan_down)},
        {packed("break"), break_code},
        {packed("idle"), idle_code},
        {packed("undo"), undo_code},
        {packed("redo"), redo_code},
    }};
    std::array<NameSlot, 16> slots{};
    for (const NameSlot& named : names) {
        NameSlot& slot = slots[name_slot(named.name)];
        if (slot.name != 0) {
            throw "two key names share a slot";
        }
        slot = named;
    }
    return slots;
}();

// The code of a named key from its word of 2 to 8 bytes, packed, or nothing.
// Every byte of a name is a small letter, and setting bit 5 of a byte makes
// a capital letter small and no other byte a small letter, so that this
// compares in any case.
std::optional<KeyCode> packed_name_code(std::uint64_t word, std::size_t length) {
    const std::uint64_t lower = word | small_letters(length);
    const NameSlot& slot = name_slots[name_slot(lower)];
    return slot.name == lower ? std::optional(slot.code) : std::nullopt;
}

// The code of a named key, written in any case, or nothing when it is no
// name.
std::optional<KeyCode> named_code(std::string_view word) {
    if (word.size() == 9) {
        // The one name too long to pack.
        const bool backspace =
            (packed(word) | small_letters(8)) == packed("backspac") && (word[8] | 0x20) == 'e';
        return backspace ? std::optional(char_code(key_backspace)) : std::nullopt;
    }
    if (word.size() < 2 || word.size() > 8) {
        return std::nullopt;
    }
    return packed_name_code(packed(word), word.size());
}

bool typeable(char c) {
    return c >= 32 && c <= 126;
}

// The key a token without its count stands for: one character to type, or
// a key's name.
std::optional<KeyCode> word_code(std::string_view base) {
    if (base.size() == 1) {
        return typeable(base[0]) ? std::optional(char_code(base[0])) : std::nullopt;
    }
    return named_code(base);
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

// What is wrong with a count after "*", if anything.
enum class CountProblem { none, missing, not_whole, too_large, zero };

CountProblem parse_count(std::string_view digits, std::uint64_t& value) {
    if (digits.empty()) {
        return CountProblem::missing;
    }
    value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return CountProblem::not_whole;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (key_count_limit - digit) / 10) {
            return CountProblem::too_large;
        }
        value = value * 10 + digit;
    }
    return value == 0 ? CountProblem::zero : CountProblem::none;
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

ScriptStep step_of(KeyCode code) {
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
        default:
            return {ScriptStep::Kind::idle, {}};
    }
}

KeyCode code_of(const ScriptStep& step) {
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

// The next byte of the script without taking it, or -1 at its end.
int KeyScriptReader::peek() {
    if (block_start_ == block_end_ && !at_end_) {
        std::streamsize got = 0;
        try {
            got = input_.rdbuf()->sgetn(
                block_.data(), static_cast<std::streamsize>(block_.size() - block_padding));
        } catch (const std::ios_base::failure&) {
            got = 0;
            if (!error_) {
                fail({}, "cannot read the script");
            }
        }
        block_start_ = 0;
        block_end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
        at_end_ = block_end_ == 0;
    }
    return at_end_ ? -1 : static_cast<unsigned char>(block_[block_start_]);
}

int KeyScriptReader::get() {
    const int c = peek();
    if (c != -1) {
        ++block_start_;
        line_number_ += c == '\n' ? 1 : 0;
    }
    return c;
}

// Takes the characters up to the next white space, "#" or the end. Anything
// longer than this is no key, so only its start is kept for the message.
std::string KeyScriptReader::read_word() {
    constexpr std::size_t longest_kept = 64;
    std::string word;
    bool cut = false;
    for (int c = peek(); c != -1 && !is_space(static_cast<char>(c)) && c != '#'; c = peek()) {
        get();
        if (word.size() < longest_kept) {
            word += static_cast<char>(c);
        } else {
            cut = true;
        }
    }
    if (cut) {
        word += "...";
    }
    return word;
}

std::optional<ScriptStep> KeyScriptReader::next() {
    while (!error_) {
        if (step_index_ < token_steps_.size()) {
            return step_of(token_steps_[step_index_++]);
        }
        if (repeats_left_ > 0 && !token_steps_.empty()) {
            --repeats_left_;
            step_index_ = 0;
            continue;
        }
        if (!read_token()) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool KeyScriptReader::skip_token() {
    token_steps_.clear();
    step_index_ = 0;
    repeats_left_ = 0;
    return !error_ && read_token();
}

// Reads the next token into token_steps_ and repeats_left_. False at the end
// of the script or at an error.
bool KeyScriptReader::read_token() {
    constexpr std::size_t longest_quote = 4096;
    for (int c = peek();; c = peek()) {
        if (c == -1) {
            return false;
        }
        if (c == '#') {
            while (c != -1 && c != '\n') {
                c = get();
            }
        } else if (is_space(static_cast<char>(c))) {
            get();
        } else {
            break;
        }
    }
    token_line_ = line_number_;
    token_steps_.clear();
    step_index_ = 0;
    repeats_left_ = 0;

    std::string base;
    std::string count;
    bool counted = false;
    const bool quoted = peek() == '"';
    if (quoted) {
        token_ = static_cast<char>(get());
        bool closed = false;
        for (int c = peek(); c != -1 && c != '\n'; c = peek()) {
            get();
            token_ += static_cast<char>(c);
            if (c == '"') {
                closed = true;
                break;
            }
            if (c == '\\') {
                const int escaped = peek();
                if (escaped != '"' && escaped != '\\') {
                    if (escaped != -1 && escaped != '\n') {
                        token_ += static_cast<char>(get());
                    }
                    return fail(token_, "unknown escape");
                }
                c = get();
                token_ += static_cast<char>(c);
            }
            if (!typeable(static_cast<char>(c))) {
                return fail(token_, "cannot type this character");
            }
            if (token_steps_.size() == longest_quote) {
                return fail(token_.substr(0, 16) + "...", "quoted text is too long");
            }
            token_steps_.push_back(char_code(static_cast<char>(c)));
        }
        if (!closed) {
            return fail(token_, "unclosed quote");
        }
        const std::string rest = read_word();
        token_ += rest;
        if (!rest.empty()) {
            if (rest[0] != '*') {
                return fail(token_, "unknown key");
            }
            counted = true;
            count = rest.substr(1);
        }
    } else {
        token_ = read_word();
        const CountedWord split = split_count(token_);
        base = split.base;
        if (split.count) {
            count = *split.count;
            counted = true;
        }
    }

    if (counted) {
        std::uint64_t value = 0;
        switch (parse_count(count, value)) {
            case CountProblem::missing:
                return fail(token_, "missing count after *");
            case CountProblem::not_whole:
                return fail(token_, "count must be a whole number");
            case CountProblem::too_large:
                return fail(token_, "count is larger than " + std::to_string(key_count_limit) +
                                        ", the largest a script may use");
            case CountProblem::zero:
                return fail(token_, "count must be at least 1");
            case CountProblem::none:
                break;
        }
        repeats_left_ = value - 1;
    }

    if (!quoted) {
        const std::optional<KeyCode> code = word_code(base);
        if (!code) {
            return fail(token_, base.size() == 1 ? "cannot type this character" : "unknown key");
        }
        token_steps_.push_back(*code);
    }
    // At most 4096 steps times a count within its limit: no overflow.
    return count_keys(token_steps_.size() * (repeats_left_ + 1));
}

// Adds a token's keys to the script's total; false, with the error, when
// that takes it past the limit.
bool KeyScriptReader::count_keys(std::uint64_t keys) {
    if (keys > key_total_limit - total_keys_) {
        return fail(token_, "more than " + std::to_string(key_total_limit) +
                                " keys in all, the most a script may play");
    }
    total_keys_ += keys;
    return true;
}

namespace {

constexpr std::uint64_t every_byte = 0x0101010101010101U;
constexpr std::uint64_t high_bits = 0x8080808080808080U;

// The high bit of the first byte of x below limit (at most 128) is set, and
// of no byte before it; bytes after it may be marked wrongly.
constexpr std::uint64_t bytes_below(std::uint64_t x, std::uint64_t limit) {
    return (x - every_byte * limit) & ~x & high_bits;
}

constexpr std::uint64_t bytes_equal(std::uint64_t x, char c) {
    return bytes_below(x ^ (every_byte * static_cast<unsigned char>(c)), 1);
}

// A token of one to seven bytes with no "*", as almost every token of a long
// script is, looked at as one number: its length, or 0 when it is anything
// else or may go on past end.
std::size_t short_word(const char* p, const char* end, std::uint64_t& word) {
    std::uint64_t x = 0;
    std::memcpy(&x, p, sizeof x);
    // White space and every other byte below "!" end the number's first
    // word; a byte that is not white space makes it no short word.
    const std::uint64_t stops = bytes_below(x, '!') | bytes_equal(x, '#');
    if (stops == 0) {
        return 0;
    }
    const auto length = static_cast<std::size_t>(__builtin_ctzll(stops) / 8);
    if (length == 0 || length >= static_cast<std::size_t>(end - p) ||
        !(is_space(p[length]) || p[length] == '#')) {
        return 0;
    }
    word = x & (~std::uint64_t{0} >> (64 - 8 * length));
    if ((bytes_equal(word, '*') & (high_bits >> (64 - 8 * length))) != 0) {
        return 0;
    }
    return length;
}

}  // namespace

// Takes the common tokens (a character or a key name, a count or none) from
// the block as it stands, without copying them. It stops short of anything
// else, and of a token that may go on in the next block, for read_token.
std::size_t KeyScriptReader::scan_block(KeyRun* runs, std::size_t room, bool playing) {
    // read_word keeps no more than this, so a longer token is never valid.
    constexpr std::ptrdiff_t longest_word = 64;
    const char* const begin = block_.data();
    const char* const end = begin + block_end_;
    const char* p = begin + block_start_;
    int line = line_number_;
    std::size_t taken = 0;
    while (taken < room) {
        while (p < end && is_space(*p)) {
            line += *p == '\n' ? 1 : 0;
            ++p;
        }
        if (p < end && *p == '#') {
            const void* const newline = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            if (newline == nullptr) {
                break;
            }
            p = static_cast<const char*>(newline);
            continue;
        }
        if (p == end || *p == '"') {
            break;
        }
        KeyCode code = idle_code;
        std::uint64_t count = 1;
        const char* word_end = p;
        std::uint64_t word = 0;
        if (const std::size_t length = short_word(p, end, word); length > 0) {
            word_end = p + length;
            if (length == 1) {
                if (!typeable(*p)) {
                    break;
                }
                code = char_code(*p);
            } else if (const auto named = packed_name_code(word, length)) {
                code = *named;
            } else {
                break;
            }
        } else {
            while (word_end < end && !is_space(*word_end) && *word_end != '#') {
                ++word_end;
            }
            if (word_end == end || word_end - p > longest_word) {
                break;
            }
            const CountedWord split = split_count({p, static_cast<std::size_t>(word_end - p)});
            if (split.count && parse_count(*split.count, count) != CountProblem::none) {
                break;
            }
            const std::optional<KeyCode> named = word_code(split.base);
            if (!named) {
                break;
            }
            code = *named;
        }
        // The token that takes the total past its limit is left for
        // read_token, which words the error.
        if (count > key_total_limit - total_keys_) {
            break;
        }
        total_keys_ += count;
        if (playing) {
            runs[taken] = {code, count};
        }
        ++taken;
        p = word_end;
    }
    block_start_ = static_cast<std::size_t>(p - begin);
    line_number_ = line;
    return taken;
}

std::size_t KeyScriptReader::take_runs(KeyRun* runs, std::size_t room, bool playing) {
    std::size_t taken = 0;
    while (taken < room && !error_) {
        if (step_index_ < token_steps_.size()) {
            if (playing) {
                runs[taken] = {token_steps_[step_index_], 1};
            }
            ++step_index_;
            ++taken;
            continue;
        }
        if (repeats_left_ > 0 && !token_steps_.empty()) {
            --repeats_left_;
            step_index_ = 0;
            continue;
        }
        // While playing, the script is read no further than next() would
        // have read it by the time these steps are played: a script that
        // grows as it plays (the program's own errors written to its end)
        // must meet the same text. So nothing more is read from the input,
        // and no token that read_token must take, until the runs taken so
        // far are played.
        if (block_start_ == block_end_) {
            if ((playing && taken > 0) || peek() == -1) {
                break;
            }
        }
        taken += scan_block(playing ? runs + taken : nullptr, room - taken, playing);
        if (taken == room || block_start_ == block_end_) {
            continue;
        }
        if ((playing && taken > 0) || !read_token()) {
            break;
        }
        if (!playing) {
            token_steps_.clear();
            repeats_left_ = 0;
        } else if (token_steps_.size() == 1) {
            // One key, however many times, is one run.
            runs[taken++] = {token_steps_[0], repeats_left_ + 1};
            step_index_ = 1;
            repeats_left_ = 0;
        }
    }
    return taken;
}

std::size_t KeyScriptReader::read_runs(std::span<KeyRun> runs) {
    return take_runs(runs.data(), runs.size(), true);
}

void KeyScriptReader::skip_rest() {
    token_steps_.clear();
    step_index_ = 0;
    repeats_left_ = 0;
    take_runs(nullptr, std::numeric_limits<std::size_t>::max(), false);
}

std::optional<ScriptError> check_key_script(std::istream& input) {
    KeyScriptReader reader(input);
    reader.skip_rest();
    return reader.error();
}

}  // namespace linesketch
