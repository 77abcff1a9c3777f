#include "hosts/terminal/terminal_keys.h"

#include "platform/key_text.h"

#include <cstdlib>
#include <optional>

namespace linesketch {
namespace {

constexpr unsigned char esc = 0x1B;

// No key's sequence comes near this; a longer one is garbage, and the
// bound keeps it from growing memory.
constexpr std::size_t max_parameter_bytes = 64;

// The C1 controls that mean something from a terminal.
constexpr unsigned char c1_dcs = 0x90;
constexpr unsigned char c1_ss3 = 0x8F;
constexpr unsigned char c1_sos = 0x98;
constexpr unsigned char c1_csi = 0x9B;
constexpr unsigned char c1_osc = 0x9D;
constexpr unsigned char c1_pm = 0x9E;
constexpr unsigned char c1_apc = 0x9F;

void add_key(std::vector<TerminalInput>& inputs, KeyText key) {
    // F3, in whichever form it came, is the host's: it reopens a kept drawing.
    if (key == extended_key(scan_f1 + 2)) {
        inputs.emplace_back(HostAction{HostAction::Kind::reopen});
        return;
    }
    inputs.push_back({TerminalInput::Kind::key, std::move(key)});
}

void add_extended(std::vector<TerminalInput>& inputs, char scan_code) {
    add_key(inputs, extended_key(scan_code));
}

bool is_control(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

// Bytes a CSI sequence holds before its final byte.
bool is_parameter_or_intermediate(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x3F;
}

bool is_final(unsigned char byte) {
    return byte >= 0x40 && byte <= 0x7E;
}

// The keys whose sequences end in a letter after ESC [ or ESC O. R, F3 in
// ESC [ 1 ; 2 R, is left out: the same bytes are a cursor position report.
std::optional<char> letter_scan_code(unsigned char final_byte) {
    switch (final_byte) {
        case 'A':
            return scan_up;
        case 'B':
            return scan_down;
        case 'C':
            return scan_right;
        case 'D':
            return scan_left;
        case 'H':
            return scan_home;
        case 'F':
            return scan_end;
        case 'P':
            return scan_f1;
        case 'Q':
            return static_cast<char>(scan_f1 + 1);
        case 'S':
            return static_cast<char>(scan_f1 + 3);
        default:
            return std::nullopt;
    }
}

// ESC O and a final byte: the keys above, F3, and the keypad in application
// mode, which types what it does with NumLock on.
std::optional<KeyText> ss3_key(unsigned char final_byte) {
    if (const auto scan = letter_scan_code(final_byte)) {
        return extended_key(*scan);
    }
    if (final_byte >= 'p' && final_byte <= 'y') {
        return char_key(static_cast<char>('0' + (final_byte - 'p')));
    }
    switch (final_byte) {
        case 'R':
            return extended_key(scan_f1 + 2);
        case 'M':
            return char_key(key_enter);
        case 'j':
            return char_key('*');
        case 'k':
            return char_key('+');
        case 'm':
            return char_key('-');
        case 'n':
            return char_key('.');
        case 'o':
            return char_key('/');
        default:
            return std::nullopt;
    }
}

// ESC [ number ~, whatever modifiers follow the number.
std::optional<char> tilde_scan_code(int number) {
    switch (number) {
        case 1:
        case 7:
            return scan_home;
        case 2:
            return scan_insert;
        case 3:
            return scan_delete;
        case 4:
        case 8:
            return scan_end;
        case 5:
            return scan_page_up;
        case 6:
            return scan_page_down;
        case 23:
            return scan_f11;
        case 24:
            return scan_f12;
        default:
            break;
    }
    if (number >= 11 && number <= 15) {
        return static_cast<char>(scan_f1 + (number - 11));
    }
    if (number >= 17 && number <= 21) {
        return static_cast<char>(scan_f1 + 5 + (number - 17));
    }
    return std::nullopt;
}

// Alt+U and Alt+E, whatever the case: undo and redo, as in every host.
std::optional<HostAction::Kind> alt_action(unsigned code) {
    switch (code) {
        case 'u':
        case 'U':
            return HostAction::Kind::undo;
        case 'e':
        case 'E':
            return HostAction::Kind::redo;
        default:
            return std::nullopt;
    }
}

// A CSI sequence's numbers, each field's first before any colon: nothing
// when a byte is not a digit, a field is out of bounds or there are more
// than most.
std::optional<std::vector<int>> numbers(std::string_view parameters, std::size_t most) {
    std::vector<int> fields(1, 0);
    bool in_sub = false;
    for (const char c : parameters) {
        if (c == ';') {
            if (fields.size() == most) {
                return std::nullopt;
            }
            fields.push_back(0);
            in_sub = false;
        } else if (c == ':') {
            in_sub = true;
        } else if (c < '0' || c > '9') {
            return std::nullopt;
        } else if (!in_sub) {
            fields.back() = fields.back() * 10 + (c - '0');
            if (fields.back() > 99999) {
                return std::nullopt;
            }
        }
    }
    return fields;
}

// The modifiers field of CSI u and modifyOtherKeys is 1 more than the bits
// Shift 1, Alt 2, Ctrl 4, Super 8...: Alt alone, or with Shift.
bool alt_only(int modifiers) {
    return modifiers == 3 || modifiers == 4;
}

// The first parameter of a key's CSI sequence: 0 when empty, nothing when the
// bytes are not plain numbers (private markers and intermediates come only
// in answers and sequences no key sends). Modifiers after it are ignored, so
// that Ctrl+Right is Right.
std::optional<int> first_parameter(std::string_view parameters) {
    int number = 0;
    bool in_first = true;
    for (const char c : parameters) {
        if (c == ';' || c == ':') {
            in_first = false;
        } else if (c < '0' || c > '9') {
            return std::nullopt;
        } else if (in_first) {
            number = number * 10 + (c - '0');
            if (number > 9999) {
                return std::nullopt;
            }
        }
    }
    return number;
}

}  // namespace

void TerminalKeyDecoder::feed(std::string_view bytes, std::uint64_t now_ms,
                              std::vector<TerminalInput>& inputs) {
    for (const char c : bytes) {
        decode(static_cast<unsigned char>(c), now_ms, inputs);
    }
}

void TerminalKeyDecoder::flush(std::uint64_t now_ms, std::vector<TerminalInput>& inputs) {
    if (wait_ms(now_ms) != 0) {
        return;
    }
    if (state_ != State::escape) {
        // A terminal's answer held up past the wait, never a key: the rest
        // of it would be typed, and a c among it clears the picture. A
        // string's last ESC is no Esc key either.
        cut_ = true;
        return;
    }
    add_key(inputs, char_key(key_escape));
    state_ = State::ground;
    parameters_.clear();
}

int TerminalKeyDecoder::wait_ms(std::uint64_t now_ms) const {
    if (state_ == State::ground || cut_ || waits_for_next_byte()) {
        return -1;
    }
    std::uint64_t deadline = last_byte_ms_ + escape_wait_ms;
    std::uint64_t longest = escape_wait_ms;
    if (answers_due_ms_ > deadline) {
        deadline = answers_due_ms_;
        longest = answer_wait_ms;
    }
    if (now_ms >= deadline) {
        return 0;
    }
    // A clock behind the last byte still waits no longer than the full wait.
    const std::uint64_t left = deadline - now_ms;
    return static_cast<int>(left < longest ? left : longest);
}

bool TerminalKeyDecoder::waits_for_next_byte() const {
    return (state_ == State::ss3 && parameters_.empty()) || state_ == State::escape_p;
}

void TerminalKeyDecoder::decode(unsigned char byte, std::uint64_t now_ms,
                                std::vector<TerminalInput>& inputs) {
    last_byte_ms_ = now_ms;
    const bool after_cr = after_cr_;
    after_cr_ = false;
    const bool was_cut = cut_;
    cut_ = false;
    if (state_ == State::mouse) {
        // Raw bytes, each 32 more than a button or a cell's number: any
        // value, never a key, a control or a part of a character.
        utf8_left_ = 0;
        if (--mouse_bytes_left_ == 0) {
            state_ = State::ground;
        }
        return;
    }
    if (const unsigned char control = c1_control(byte); control != 0) {
        decode_c1(control, inputs);
        return;
    }
    switch (state_) {
        case State::ground:
            decode_ground(byte, after_cr, inputs);
            return;
        case State::escape:
            decode_escape(byte, inputs);
            return;
        default:
            break;
    }
    // Inside a sequence, ESC starts a new one and any other control byte
    // ends it and counts as itself, so Enter and Ctrl+C always get through.
    if (byte == esc && state_ != State::string && state_ != State::string_escape) {
        give_pending_alt(inputs);
        parameters_.clear();
        state_ = State::escape;
        return;
    }
    switch (state_) {
        case State::ss3:
        case State::ss3_eight_bit:
            if (is_final(byte)) {
                if (const auto key = ss3_key(byte)) {
                    add_key(inputs, *key);
                }
                parameters_.clear();
                state_ = State::ground;
                return;
            }
            // Some terminals put a modifier digit between ESC O and the key.
            if ((byte >= '0' && byte <= '9') || byte == ';') {
                add_parameter(byte);
                return;
            }
            // ESC O and a byte that cannot follow it was Alt+O.
            give_pending_alt(inputs);
            break;
        case State::escape_p:
            // Every device control string a terminal answers with starts with
            // a parameter or an intermediate byte; anything else after ESC P
            // follows Alt+P.
            if (is_parameter_or_intermediate(byte)) {
                state_ = State::string;
                return;
            }
            give_pending_alt(inputs);
            break;
        case State::csi:
            if (is_parameter_or_intermediate(byte)) {
                add_parameter(byte);
                return;
            }
            if (byte == '[' && parameters_.empty()) {
                state_ = State::linux_function;
                return;
            }
            // ESC [ M alone begins an X10 mouse report, which some other
            // program may have turned on and left on.
            if (byte == 'M' && parameters_.empty()) {
                state_ = State::mouse;
                mouse_bytes_left_ = 3;
                return;
            }
            if (is_final(byte)) {
                finish_csi(byte, inputs);
                parameters_.clear();
                state_ = State::ground;
                return;
            }
            parameters_.clear();
            break;
        case State::csi_ignore:
            if (is_parameter_or_intermediate(byte)) {
                return;
            }
            if (is_final(byte)) {
                state_ = State::ground;
                return;
            }
            break;
        case State::linux_function:
            if (byte >= 'A' && byte <= 'E') {
                add_extended(inputs, static_cast<char>(scan_f1 + (byte - 'A')));
            }
            if (!is_control(byte) && byte < 0x80) {
                state_ = State::ground;
                return;
            }
            break;
        case State::string:
            if (byte == esc) {
                state_ = State::string_escape;
                return;
            }
            // However long, a string is only counted past, never kept nor
            // typed. Any control byte ends it: BEL, which may end an OSC
            // string, is ignored as a key; any other counts as itself, so
            // that a string whose end was lost lets Enter through.
            if (!is_control(byte)) {
                return;
            }
            break;
        case State::string_escape:
            if (byte == '\\') {
                state_ = State::ground;
                return;
            }
            // An ESC that waited and no terminator followed: the string's
            // end was lost, and the byte is typed.
            if (was_cut) {
                break;
            }
            // ESC and anything else ends the string and begins a new
            // sequence; a second ESC begins it instead, so the string's ESC
            // is never the Esc key.
            state_ = State::escape;
            if (byte != esc) {
                decode_escape(byte, inputs);
            }
            return;
        case State::ground:
        case State::escape:
        case State::mouse:
            break;
    }
    // The sequence is dropped; the byte that ended it counts as itself.
    state_ = State::ground;
    decode_ground(byte, after_cr, inputs);
}

void TerminalKeyDecoder::decode_ground(unsigned char byte, bool after_cr,
                                       std::vector<TerminalInput>& inputs) {
    if (byte >= 0x20 && byte <= 0x7E) {
        add_key(inputs, char_key(static_cast<char>(byte)));
        return;
    }
    switch (byte) {
        case esc:
            state_ = State::escape;
            return;
        case '\r':
            after_cr_ = true;
            add_key(inputs, char_key(key_enter));
            return;
        case '\n':
            // Terminals that send CR LF for Enter send it once.
            if (!after_cr) {
                add_key(inputs, char_key(key_enter));
            }
            return;
        case 0x7F:
        case 0x08:
            add_key(inputs, char_key(key_backspace));
            return;
        case '\t':
            add_key(inputs, char_key(key_tab));
            return;
        case 0x03:
            inputs.push_back({TerminalInput::Kind::break_key, {}});
            return;
        case 0x1A:
            // The line discipline makes no signals in raw mode: Ctrl+Z comes
            // as this byte.
            inputs.push_back({TerminalInput::Kind::suspend, {}});
            return;
        default:
            // Other control bytes, and every byte of a character beyond
            // ASCII, which the PC keyboard's key texts cannot hold.
            return;
    }
}

void TerminalKeyDecoder::decode_escape(unsigned char byte, std::vector<TerminalInput>& inputs) {
    switch (byte) {
        case esc:
            // ESC ESC: the first was the Esc key.
            add_key(inputs, char_key(key_escape));
            return;
        case '[':
            state_ = State::csi;
            return;
        case 'O':
            state_ = State::ss3;
            return;
        case 'P':
            state_ = State::escape_p;
            return;
        case ']':  // an operating system command's string
        case '_':  // an application program command's string
            state_ = State::string;
            return;
        default:
            break;
    }
    state_ = State::ground;
    if (const auto action = alt_action(byte)) {
        inputs.emplace_back(HostAction{*action});
        return;
    }
    if (const auto scan_code = alt_scan_code(byte)) {
        add_extended(inputs, *scan_code);
        return;
    }
    // Alt with any other printable key has no key text in the window either,
    // so it is swallowed; this also swallows a stray string terminator
    // (ESC \). Never Esc and the character: Esc would end the editor.
    if (byte >= 0x20 && byte <= 0x7E) {
        return;
    }
    // Alt with Enter, Backspace, Tab or Ctrl+C is that key, as in the window.
    decode_ground(byte, false, inputs);
}

unsigned char TerminalKeyDecoder::c1_control(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0xBF && utf8_left_ > 0) {
        --utf8_left_;
        return utf8_c1_ && byte <= 0x9F ? byte : 0;
    }
    utf8_left_ = 0;
    if (byte >= 0x80 && byte <= 0x9F) {
        return byte;
    }
    // A character's first byte says how many follow it.
    if (byte >= 0xC2 && byte <= 0xDF) {
        utf8_left_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        utf8_left_ = 2;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        utf8_left_ = 3;
    }
    utf8_c1_ = byte == 0xC2;
    return 0;
}

void TerminalKeyDecoder::decode_c1(unsigned char control, std::vector<TerminalInput>& inputs) {
    // A control ends any sequence and begins its own, as ESC does; after a
    // lone ESC, as after a second ESC, the first was the Esc key.
    if (state_ == State::escape) {
        add_key(inputs, char_key(key_escape));
    }
    give_pending_alt(inputs);
    parameters_.clear();
    switch (control) {
        case c1_csi:
            state_ = State::csi;
            return;
        case c1_ss3:
            state_ = State::ss3_eight_bit;
            return;
        case c1_dcs:
        case c1_sos:
        case c1_osc:
        case c1_pm:
        case c1_apc:
            state_ = State::string;
            return;
        default:
            // ST ends a string; no other control means anything as input.
            state_ = State::ground;
            return;
    }
}

void TerminalKeyDecoder::finish_csi(unsigned char final_byte, std::vector<TerminalInput>& inputs) {
    // The primary device attributes, the last answer the program waits for.
    if (final_byte == 'c' && !parameters_.empty() && parameters_[0] == '?') {
        answers_due_ms_ = 0;
        return;
    }
    if (!parameters_.empty() && parameters_[0] == '<' && (final_byte == 'M' || final_byte == 'm')) {
        finish_mouse(final_byte == 'm', inputs);
        return;
    }
    // Alt+U and Alt+E from a terminal that reports keys as CSI u (the kitty
    // keyboard's code ; modifiers : event, where 3 is a release) or as
    // modifyOtherKeys' CSI 27 ; modifiers ; code ~.
    if (final_byte == 'u' || final_byte == '~') {
        const auto fields = numbers(parameters_, 3);
        if (fields && final_byte == 'u' && fields->size() >= 2 && alt_only((*fields)[1])) {
            const std::size_t colon = parameters_.find(':', parameters_.find(';'));
            const bool released =
                colon != std::string::npos && parameters_.compare(colon, 2, ":3") == 0 &&
                (colon + 2 == parameters_.size() || parameters_[colon + 2] == ';');
            if (const auto action = alt_action(static_cast<unsigned>((*fields)[0]));
                action && !released) {
                inputs.emplace_back(HostAction{*action});
            }
            return;
        }
        if (fields && final_byte == '~' && fields->size() == 3 && (*fields)[0] == 27 &&
            alt_only((*fields)[1])) {
            if (const auto action = alt_action(static_cast<unsigned>((*fields)[2]))) {
                inputs.emplace_back(HostAction{*action});
            }
            return;
        }
    }
    const auto number = first_parameter(parameters_);
    if (!number) {
        return;
    }
    if (final_byte == '~') {
        if (const auto scan_code = tilde_scan_code(*number)) {
            add_extended(inputs, *scan_code);
        }
        return;
    }
    // A key's letter sequence has no first parameter, or 1 before its
    // modifiers; other numbers come with answers such as a cursor report.
    if (*number > 1) {
        return;
    }
    if (final_byte == 'Z') {
        // Shift+Tab is Tab, as in the window.
        add_key(inputs, char_key(key_tab));
        return;
    }
    if (const auto scan = letter_scan_code(final_byte)) {
        add_extended(inputs, *scan);
    }
}

void TerminalKeyDecoder::finish_mouse(bool release, std::vector<TerminalInput>& inputs) {
    const auto fields = numbers(std::string_view(parameters_).substr(1), 3);
    if (!fields || fields->size() != 3 || (*fields)[1] < 1 || (*fields)[2] < 1 ||
        (*fields)[0] > 255) {
        return;
    }
    MouseReport report;
    // Shift, Alt and Ctrl (4, 8, 16) change nothing here.
    report.button = (*fields)[0] & ~(4 | 8 | 16);
    report.column = (*fields)[1];
    report.row = (*fields)[2];
    report.release = release;
    const bool press = !release && (report.button & (mouse_motion | 64 | 128)) == 0;
    if (press) {
        report.double_click =
            pressed_before_ && std::abs(press_column_ - report.column) <= reach_across_ &&
            std::abs(press_row_ - report.row) <= reach_down_ && last_byte_ms_ >= press_ms_ &&
            last_byte_ms_ - press_ms_ <= double_click_ms;
        // A third press starts over: two double clicks take four.
        pressed_before_ = !report.double_click;
        press_column_ = report.column;
        press_row_ = report.row;
        press_ms_ = last_byte_ms_;
    }
    inputs.emplace_back(report);
}

void TerminalKeyDecoder::give_pending_alt(std::vector<TerminalInput>& inputs) const {
    if (state_ == State::ss3 && parameters_.empty()) {
        add_extended(inputs, *alt_scan_code('O'));
    } else if (state_ == State::escape_p) {
        add_extended(inputs, *alt_scan_code('P'));
    }
}

void TerminalKeyDecoder::add_parameter(unsigned char byte) {
    if (parameters_.size() < max_parameter_bytes) {
        parameters_.push_back(static_cast<char>(byte));
    } else {
        parameters_.clear();
        state_ = State::csi_ignore;
    }
}

}  // namespace linesketch
