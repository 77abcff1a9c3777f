#include "hosts/headless/key_script.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ios>
#include <limits>

namespace linesketch {
namespace {

struct NamedKey {
    std::string_view name;
    ScriptStep step;
};

const std::array<NamedKey, 11>& named_keys() {
    using Kind = ScriptStep::Kind;
    static const std::array<NamedKey, 11> keys = {{
        {"esc", {Kind::key, char_key(key_escape)}},
        {"enter", {Kind::key, char_key(key_enter)}},
        {"backspace", {Kind::key, char_key(key_backspace)}},
        {"tab", {Kind::key, char_key(key_tab)}},
        {"space", {Kind::key, char_key(' ')}},
        {"left", {Kind::key, extended_key(scan_left)}},
        {"right", {Kind::key, extended_key(scan_right)}},
        {"up", {Kind::key, extended_key(scan_up)}},
        {"down", {Kind::key, extended_key(scan_down)}},
        {"break", {Kind::break_key, {}}},
        {"idle", {Kind::idle, {}}},
    }};
    return keys;
}

// Key names are short; anything longer than the longest is no name.
std::string_view lower_case(std::string_view token, std::array<char, 16>& buffer) {
    if (token.size() > buffer.size()) {
        return {};
    }
    for (std::size_t i = 0; i < token.size(); ++i) {
        const char c = token[i];
        buffer[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return {buffer.data(), token.size()};
}

bool typeable(char c) {
    return c >= 32 && c <= 126;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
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
            return token_steps_[step_index_++];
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
            token_steps_.push_back({ScriptStep::Kind::key, char_key(static_cast<char>(c))});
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
        base = token_;
        const std::size_t star = token_.rfind('*');
        if (star != std::string::npos && star > 0) {
            base = token_.substr(0, star);
            count = token_.substr(star + 1);
            counted = true;
        }
    }

    if (counted) {
        if (count.empty()) {
            return fail(token_, "missing count after *");
        }
        std::uint64_t value = 0;
        constexpr std::uint64_t limit = std::numeric_limits<std::int64_t>::max();
        for (const char c : count) {
            if (c < '0' || c > '9') {
                return fail(token_, "count must be a whole number");
            }
            const auto digit = static_cast<std::uint64_t>(c - '0');
            if (value > (limit - digit) / 10) {
                return fail(token_, "count is too large");
            }
            value = value * 10 + digit;
        }
        if (value == 0) {
            return fail(token_, "count must be at least 1");
        }
        repeats_left_ = value - 1;
    }

    if (quoted) {
        return true;
    }
    if (base.size() == 1) {
        if (!typeable(base[0])) {
            return fail(token_, "cannot type this character");
        }
        token_steps_.push_back({ScriptStep::Kind::key, char_key(base[0])});
        return true;
    }
    std::array<char, 16> buffer{};
    const std::string_view name = lower_case(base, buffer);
    for (const NamedKey& named : named_keys()) {
        if (name == named.name) {
            token_steps_.push_back(named.step);
            return true;
        }
    }
    return fail(token_, "unknown key");
}

std::optional<ScriptError> check_key_script(std::istream& input) {
    KeyScriptReader reader(input);
    while (reader.skip_token()) {
    }
    return reader.error();
}

}  // namespace linesketch
