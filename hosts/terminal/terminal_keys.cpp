#include "hosts/terminal/terminal_keys.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "hosts/terminal/csi_parameters.h"
#include "platform/key_text.h"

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

template <typename Key, typename Value>
struct Entry {
    Key key;
    Value value;
};

// The value a table holds for the key, or nothing.
template <typename Key, typename Value, std::size_t size>
constexpr std::optional<Value> look_up(const std::array<Entry<Key, Value>, size>& table, Key key) {
    for (const auto& entry : table) {
        if (entry.key == key) {
            return entry.value;
        }
    }
    return std::nullopt;
}

constexpr char f(int number) {
    return static_cast<char>(scan_f1 + number - 1);
}

// The keys whose sequences end in a letter after ESC [ or ESC O. R, F3 in
// ESC [ 1 ; 2 R, is left out: the same bytes are a cursor position report.
constexpr std::array<Entry<unsigned char, char>, 9> letter_keys = {{
    {'A', scan_up},
    {'B', scan_down},
    {'C', scan_right},
    {'D', scan_left},
    {'H', scan_home},
    {'F', scan_end},
    {'P', f(1)},
    {'Q', f(2)},
    {'S', f(4)},
}};

// ESC O and a final byte besides those: F3, and the keypad in application
// mode, which types what it does with NumLock on (its digits are p to y).
constexpr std::array<Entry<unsigned char, char>, 6> ss3_characters = {{
    {'M', key_enter},
    {'j', '*'},
    {'k', '+'},
    {'m', '-'},
    {'n', '.'},
    {'o', '/'},
}};

// ESC [ number ~, whatever modifiers follow the number.
constexpr std::array<Entry<int, char>, 20> tilde_keys = {{
    {1, scan_home},      {2, scan_insert}, {3, scan_delete}, {4, scan_end},  {5, scan_page_up},
    {6, scan_page_down}, {7, scan_home},   {8, scan_end},    {11, f(1)},     {12, f(2)},
    {13, f(3)},          {14, f(4)},       {15, f(5)},       {17, f(6)},     {18, f(7)},
    {19, f(8)},          {20, f(9)},       {21, f(10)},      {23, scan_f11}, {24, scan_f12},
}};

// Alt+U and Alt+E, whatever the case: undo and redo, as in every host.
constexpr std::array<Entry<unsigned, HostAction::Kind>, 4> alt_actions = {{
    {'u', HostAction::Kind::undo},
    {'U', HostAction::Kind::undo},
    {'e', HostAction::Kind::redo},
    {'E', HostAction::Kind::redo},
}};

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

std::optional<KeyText> ss3_key(unsigned char final_byte) {
    if (const auto scan = look_up(letter_keys, final_byte)) {
        return extended_key(*scan);
    }
    if (final_byte == 'R') {
        return extended_key(f(3));
    }
    if (final_byte >= 'p' && final_byte <= 'y') {
        return char_key(static_cast<char>('0' + (final_byte - 'p')));
    }
    if (const auto character = look_up(ss3_characters, final_byte)) {
        return char_key(*character);
    }
    return std::nullopt;
}

// The modifiers field of CSI u and modifyOtherKeys is 1 more than the bits
// Shift 1, Alt 2, Ctrl 4, Super 8...: Alt alone, or with Shift.
bool alt_only(int modifiers) {
    return modifiers == 3 || modifiers == 4;
}

// Alt with a key from a terminal that reports keys as CSI u (the kitty
// keyboard's code ; modifiers : event, where 3 is a release) or as
// modifyOtherKeys' CSI 27 ; modifiers ; code ~. True when the sequence is
// such a key, with its undo or redo added where it is Alt+U or Alt+E.
bool add_reported_alt_key(const CsiParameters& p, unsigned char final_byte,
                          std::vector<TerminalInput>& inputs) {
    if (!p.plain() || p.count > 3) {
        return false;
    }
    unsigned code = 0;
    if (final_byte == 'u' && p.count >= 2 && alt_only(p[1])) {
        if (p.subs[1] == 3) {
            return true;  // released
        }
        code = static_cast<unsigned>(p[0]);
    } else if (final_byte == '~' && p.count == 3 && p[0] == 27 && alt_only(p[1])) {
        code = static_cast<unsigned>(p[2]);
    } else {
        return false;
    }
    if (const auto action = look_up(alt_actions, code)) {
        inputs.emplace_back(HostAction{*action});
    }
    return true;
}

// The character whose last byte of UTF-8 this is, after its first, for
// the two-byte characters (U+0080 to U+07FF); 0 for any other.
char32_t two_byte_character(unsigned char lead, unsigned char last) {
    return lead >= 0xC2 && lead <= 0xDF ? ((lead & 0x1FU) << 6) | (last & 0x3FU) : 0;
}

// A letter with its eighth bit set (U+00C1 to U+00DA, U+00E1 to U+00FA),
// as xterm and mlterm send Alt with the letter: that letter.
std::optional<unsigned char> eighth_bit_letter(char32_t code) {
    if (code < 0xC0 || code > 0xFF) {
        return std::nullopt;
    }
    const auto letter = static_cast<unsigned char>(code & 0x7FU);
    const bool is_letter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    return is_letter ? std::optional<unsigned char>(letter) : std::nullopt;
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
    after_cr_before_ = after_cr_;
    after_cr_ = false;
    was_cut_ = cut_;
    cut_ = false;
    if (state_ == State::mouse) {
        decode_mouse();
        return;
    }
    const Utf8Byte utf8 = read_utf8(byte);
    if (utf8.control != 0) {
        decode_c1(utf8.control, inputs);
        return;
    }
    if (utf8.alt_letter != 0) {
        decode_alt(utf8.alt_letter, inputs);
        return;
    }
    // Inside a sequence, ESC starts a new one; strings see to their own.
    if (byte == esc && in_sequence()) {
        give_pending_alt(inputs);
        parameters_.clear();
        state_ = State::escape;
        return;
    }
    if (!decode_in_state(byte, inputs)) {
        // The sequence is dropped; the byte that ended it counts as itself,
        // so that Enter and Ctrl+C always get through.
        state_ = State::ground;
        decode_ground(byte, inputs);
    }
}

bool TerminalKeyDecoder::decode_in_state(unsigned char byte, std::vector<TerminalInput>& inputs) {
    switch (state_) {
        case State::ground:
            decode_ground(byte, inputs);
            return true;
        case State::escape:
            decode_escape(byte, inputs);
            return true;
        case State::ss3:
        case State::ss3_eight_bit:
            return decode_ss3(byte, inputs);
        case State::escape_p:
            return decode_escape_p(byte, inputs);
        case State::csi:
            return decode_csi(byte, inputs);
        case State::csi_ignore:
            return decode_csi_ignore(byte);
        case State::linux_function:
            return decode_linux_function(byte, inputs);
        case State::string:
            return decode_string(byte);
        case State::string_escape:
            return decode_string_escape(byte, inputs);
        case State::mouse:
            break;
    }
    return false;
}

bool TerminalKeyDecoder::in_sequence() const {
    switch (state_) {
        case State::ground:
        case State::escape:
        case State::mouse:
        case State::string:
        case State::string_escape:
            return false;
        default:
            return true;
    }
}

void TerminalKeyDecoder::decode_ground(unsigned char byte, std::vector<TerminalInput>& inputs) {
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
            if (!after_cr_before_) {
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
            // Other control bytes, and the bytes of a character beyond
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
    // Alt with any other printable key: its scan code or its action.
    if (byte >= 0x20 && byte <= 0x7E) {
        decode_alt(byte, inputs);
        return;
    }
    // Alt with Enter, Backspace, Tab or Ctrl+C is that key, as in the window;
    // Alt beyond ASCII is nothing, every byte of the character.
    after_cr_before_ = false;
    decode_ground(byte, inputs);
}

void TerminalKeyDecoder::decode_alt(unsigned char byte, std::vector<TerminalInput>& inputs) {
    state_ = State::ground;
    if (const auto action = look_up(alt_actions, static_cast<unsigned>(byte))) {
        inputs.emplace_back(HostAction{*action});
    } else if (const auto scan_code = alt_scan_code(byte)) {
        add_extended(inputs, *scan_code);
    }
    // Alt with any other key has no key text in the window either, so it is
    // swallowed; this also swallows a stray string terminator (ESC \).
    // Never Esc and the character: Esc would end the editor.
}

bool TerminalKeyDecoder::decode_ss3(unsigned char byte, std::vector<TerminalInput>& inputs) {
    if (is_csi_final_byte(byte)) {
        if (const auto key = ss3_key(byte)) {
            add_key(inputs, *key);
        }
        parameters_.clear();
        state_ = State::ground;
        return true;
    }
    // Some terminals put a modifier digit between ESC O and the key.
    if ((byte >= '0' && byte <= '9') || byte == ';') {
        add_parameter(byte);
        return true;
    }
    // ESC O and a byte that cannot follow it was Alt+O.
    give_pending_alt(inputs);
    return false;
}

bool TerminalKeyDecoder::decode_escape_p(unsigned char byte, std::vector<TerminalInput>& inputs) {
    // Every device control string a terminal answers with starts with a
    // parameter or an intermediate byte; anything else after ESC P follows
    // Alt+P.
    if (is_csi_parameter_byte(byte)) {
        state_ = State::string;
        return true;
    }
    give_pending_alt(inputs);
    return false;
}

bool TerminalKeyDecoder::decode_csi(unsigned char byte, std::vector<TerminalInput>& inputs) {
    if (is_csi_parameter_byte(byte)) {
        add_parameter(byte);
        return true;
    }
    if (byte == '[' && parameters_.empty()) {
        state_ = State::linux_function;
        return true;
    }
    // ESC [ M alone begins an X10 mouse report, which some other program
    // may have turned on and left on.
    if (byte == 'M' && parameters_.empty()) {
        state_ = State::mouse;
        mouse_bytes_left_ = 3;
        return true;
    }
    if (is_csi_final_byte(byte)) {
        finish_csi(byte, inputs);
        parameters_.clear();
        state_ = State::ground;
        return true;
    }
    parameters_.clear();
    return false;
}

bool TerminalKeyDecoder::decode_csi_ignore(unsigned char byte) {
    if (is_csi_final_byte(byte)) {
        state_ = State::ground;
    }
    return is_csi_parameter_byte(byte) || is_csi_final_byte(byte);
}

bool TerminalKeyDecoder::decode_linux_function(unsigned char byte,
                                               std::vector<TerminalInput>& inputs) {
    if (byte >= 'A' && byte <= 'E') {
        add_extended(inputs, f(1 + (byte - 'A')));
    }
    if (!is_control(byte) && byte < 0x80) {
        state_ = State::ground;
        return true;
    }
    return false;
}

void TerminalKeyDecoder::decode_mouse() {
    // Raw bytes, each 32 more than a button or a cell's number: any value,
    // never a key, a control or a part of a character.
    utf8_left_ = 0;
    if (--mouse_bytes_left_ == 0) {
        state_ = State::ground;
    }
}

bool TerminalKeyDecoder::decode_string(unsigned char byte) {
    if (byte == esc) {
        state_ = State::string_escape;
        return true;
    }
    // However long, a string is only counted past, never kept nor typed.
    // Any control byte ends it: BEL, which may end an OSC string, is ignored
    // as a key; any other counts as itself, so that a string whose end was
    // lost lets Enter through.
    return !is_control(byte);
}

bool TerminalKeyDecoder::decode_string_escape(unsigned char byte,
                                              std::vector<TerminalInput>& inputs) {
    if (byte == '\\') {
        state_ = State::ground;
        return true;
    }
    // An ESC that waited and no terminator followed: the string's end was
    // lost, and the byte is typed.
    if (was_cut_) {
        return false;
    }
    // ESC and anything else ends the string and begins a new sequence; a
    // second ESC begins it instead, so the string's ESC is never the Esc key.
    state_ = State::escape;
    if (byte != esc) {
        decode_escape(byte, inputs);
    }
    return true;
}

TerminalKeyDecoder::Utf8Byte TerminalKeyDecoder::read_utf8(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0xBF && utf8_left_ > 0) {
        --utf8_left_;
        if (utf8_lead_ == 0xC2 && byte <= 0x9F) {
            return {byte, 0};
        }
        // Only a character typed where a key may start is Alt: the editor
        // gives no character beyond ASCII a meaning of its own.
        if (utf8_left_ == 0 && utf8_typed_ && state_ == State::ground) {
            if (const auto letter = eighth_bit_letter(two_byte_character(utf8_lead_, byte))) {
                return {0, *letter};
            }
        }
        return {};
    }
    utf8_left_ = 0;
    if (byte >= 0x80 && byte <= 0x9F) {
        return {byte, 0};
    }
    // A character's first byte says how many follow it.
    if (byte >= 0xC2 && byte <= 0xDF) {
        utf8_left_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        utf8_left_ = 2;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        utf8_left_ = 3;
    }
    utf8_lead_ = byte;
    utf8_typed_ = state_ == State::ground;
    return {};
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
    if (final_byte == 'c' && parameters_.starts_with('?')) {
        answers_due_ms_ = 0;
        return;
    }
    const auto parameters = parse_csi_parameters(parameters_);
    if (!parameters) {
        return;
    }
    if (parameters->marker == '<' && (final_byte == 'M' || final_byte == 'm')) {
        finish_mouse(*parameters, final_byte == 'm', inputs);
        return;
    }
    if (add_reported_alt_key(*parameters, final_byte, inputs)) {
        return;
    }
    // Private markers and intermediates come only in answers and sequences
    // no key sends; modifiers after the first number are ignored, so that
    // Ctrl+Right is Right.
    if (!parameters->plain()) {
        return;
    }
    const int number = (*parameters)[0];
    if (final_byte == '~') {
        if (const auto scan_code = look_up(tilde_keys, number)) {
            add_extended(inputs, *scan_code);
        }
        return;
    }
    // A key's letter sequence has no first parameter, or 1 before its
    // modifiers; other numbers come with answers such as a cursor report.
    if (number > 1) {
        return;
    }
    if (final_byte == 'Z') {
        // Shift+Tab is Tab, as in the window.
        add_key(inputs, char_key(key_tab));
    } else if (const auto scan = look_up(letter_keys, final_byte)) {
        add_extended(inputs, *scan);
    }
}

void TerminalKeyDecoder::finish_mouse(const CsiParameters& fields, bool release,
                                      std::vector<TerminalInput>& inputs) {
    if (fields.count != 3 || !fields.intermediates.empty() || fields[1] < 1 || fields[2] < 1 ||
        fields[0] > 255) {
        return;
    }
    MouseReport report;
    // Shift, Alt and Ctrl (4, 8, 16) change nothing here.
    report.button = fields[0] & ~(4 | 8 | 16);
    report.column = fields[1];
    report.row = fields[2];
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
