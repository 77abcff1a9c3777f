#include "platform/key_script.h"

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
    error_ = ScriptError{line_number_, std::string(token), std::move(problem)};
    return false;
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

// Reads the next line, without its line end, into line_. False at the end.
bool KeyScriptReader::read_line() {
    line_.clear();
    bool got_any = false;
    for (;;) {
        if (block_start_ == block_end_) {
            const std::streamsize got =
                input_.rdbuf()->sgetn(block_.data(), static_cast<std::streamsize>(block_.size()));
            block_start_ = 0;
            block_end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
            if (block_end_ == 0) {
                return got_any;
            }
        }
        got_any = true;
        const char* begin = block_.data() + block_start_;
        const char* end = block_.data() + block_end_;
        const char* newline = std::find(begin, end, '\n');
        line_.append(begin, newline);
        block_start_ = static_cast<std::size_t>(newline - block_.data());
        if (newline != end) {
            ++block_start_;
            return true;
        }
    }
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
    for (;;) {
        while (position_ < line_.size() && is_space(line_[position_])) {
            ++position_;
        }
        if (position_ < line_.size() && line_[position_] != '#') {
            break;
        }
        if (!read_line()) {
            return false;
        }
        ++line_number_;
        position_ = 0;
    }

    const std::size_t start = position_;
    token_steps_.clear();
    step_index_ = 0;
    std::string_view base;
    std::size_t count_start = std::string::npos;

    if (line_[position_] == '"') {
        ++position_;
        bool closed = false;
        while (position_ < line_.size()) {
            char c = line_[position_++];
            if (c == '"') {
                closed = true;
                break;
            }
            if (c == '\\') {
                if (position_ >= line_.size() ||
                    (line_[position_] != '"' && line_[position_] != '\\')) {
                    return fail(line_.substr(start, position_ + 1 - start), "unknown escape");
                }
                c = line_[position_++];
            }
            if (!typeable(c)) {
                return fail(line_.substr(start, position_ - start), "cannot type this character");
            }
            token_steps_.push_back({ScriptStep::Kind::key, char_key(c)});
        }
        if (!closed) {
            return fail(line_.substr(start), "unclosed quote");
        }
        const std::size_t rest = position_;
        while (position_ < line_.size() && !is_space(line_[position_]) && line_[position_] != '#') {
            ++position_;
        }
        if (rest < position_) {
            if (line_[rest] != '*') {
                return fail(line_.substr(start, position_ - start), "unknown key");
            }
            count_start = rest + 1;
        }
    } else {
        while (position_ < line_.size() && !is_space(line_[position_]) && line_[position_] != '#') {
            ++position_;
        }
        const std::string_view whole(line_.data() + start, position_ - start);
        const std::size_t star = whole.rfind('*');
        base = whole;
        if (star != std::string_view::npos && star > 0) {
            base = whole.substr(0, star);
            count_start = start + star + 1;
        }
    }
    const std::string_view token(line_.data() + start, position_ - start);

    repeats_left_ = 0;
    if (count_start != std::string::npos) {
        const std::string_view count(line_.data() + count_start, position_ - count_start);
        if (count.empty()) {
            return fail(token, "missing count after *");
        }
        std::uint64_t value = 0;
        constexpr std::uint64_t limit = std::numeric_limits<std::int64_t>::max();
        for (const char c : count) {
            if (c < '0' || c > '9') {
                return fail(token, "count must be a whole number");
            }
            const auto digit = static_cast<std::uint64_t>(c - '0');
            if (value > (limit - digit) / 10) {
                return fail(token, "count is too large");
            }
            value = value * 10 + digit;
        }
        if (value == 0) {
            return fail(token, "count must be at least 1");
        }
        repeats_left_ = value - 1;
    }

    if (line_[start] == '"') {
        return true;
    }
    if (base.size() == 1) {
        if (!typeable(base[0])) {
            return fail(token, "cannot type this character");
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
    return fail(token, "unknown key");
}

std::optional<ScriptError> check_key_script(std::istream& input) {
    KeyScriptReader reader(input);
    while (reader.skip_token()) {
    }
    return reader.error();
}

}  // namespace linesketch
