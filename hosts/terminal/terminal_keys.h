#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hosts/terminal/csi_parameters.h"
#include "platform/host_action.h"
#include "platform/key_text.h"
#include "platform/user_input.h"

namespace linesketch {

// A mouse report in the SGR form (ESC [ < button ; column ; row M or m), as
// the terminal sends it: the host knows where the picture is, so the cell
// stays a cell here.
struct MouseReport {
    // The button's code with the modifiers taken out: 0 left, 1 middle, 2
    // right, 3 none; 32 more while it moves, 64 more for the wheel, 128
    // more for the extra buttons.
    int button = 0;
    int column = 1;  // 1-based cells
    int row = 1;
    bool release = false;
    // A press on the cell the last press was on (or as near as the
    // decoder's reach), within double_click_ms of it (by the times the
    // reads arrived).
    bool double_click = false;
    friend bool operator==(const MouseReport&, const MouseReport&) = default;
};

inline constexpr int mouse_left = 0;
inline constexpr int mouse_right = 2;
inline constexpr int mouse_motion = 32;

// How close two presses on the same cell come to be a double click.
inline constexpr std::uint64_t double_click_ms = 400;

// What bytes from the terminal mean to the program.
struct TerminalInput {
    enum class Kind {
        key,        // a key for the editor's queue
        break_key,  // Ctrl+C (byte 3): Ctrl+Break
        suspend,    // Ctrl+Z (byte 26): the program stops for the shell
        action,     // undo, redo or reopen (Alt+U, Alt+E, F3)
        mouse,      // a mouse report
    };
    TerminalInput(Kind what = Kind::key, KeyText text = {}) : kind(what), key(std::move(text)) {}
    explicit TerminalInput(HostAction host_action) : kind(Kind::action), action(host_action) {}
    explicit TerminalInput(MouseReport report) : kind(Kind::mouse), mouse(report) {}

    Kind kind = Kind::key;
    KeyText key;
    HostAction action;
    MouseReport mouse;
    friend bool operator==(const TerminalInput&, const TerminalInput&) = default;
};

// What an input is to the help and the break's question: a key (or an
// action's key), a click of any button, or what follows a click: the mouse
// moving, the wheel, a button coming up.
inline UserInput user_input(const TerminalInput& input) {
    if (input.kind != TerminalInput::Kind::mouse) {
        return UserInput::key;
    }
    if (input.mouse.release) {
        return UserInput::release;
    }
    return (input.mouse.button & (mouse_motion | 64)) != 0 ? UserInput::move : UserInput::click;
}

// How long a lone ESC waits for the rest of an escape sequence before it
// counts as the Esc key.
inline constexpr std::uint64_t escape_wait_ms = 50;

// How long the terminal may take to answer the program's questions before
// a lone ESC counts as the Esc key again after escape_wait_ms; a terminal
// that never answers holds a lone Esc this long at most.
inline constexpr std::uint64_t answer_wait_ms = 5000;

// Turns the bytes a terminal in raw mode sends into the PC keyboard's key
// texts: printable ASCII as itself, Enter, Backspace, Tab and Esc as their
// codes, arrows and the other keys without a character code as NUL and
// their PC scan code, ESC and a letter as Alt and that letter, and so a
// letter with its eighth bit set typed between keys (U+00C1 to U+00FA in
// UTF-8, as xterm and mlterm send Alt). Sequences may arrive split across
// reads; time is given by the caller, never read.
// Sequences it does not know, the terminal's answers to queries, X10 and
// urxvt mouse reports, malformed SGR ones and strings of any length are
// swallowed whole, and so are 8-bit controls, raw or encoded in UTF-8; SGR
// mouse reports come as reports. Alt+U and Alt+E (ESC u, ESC e, and their
// CSI u and modifyOtherKeys forms) are undo and redo, F3 is reopen; Ctrl+C is the break
// and Ctrl+Z the suspend key, wherever the byte is no part of a mouse
// report. Since Esc ends the editor, an ESC becomes Esc only when nothing
// follows it in time, or when a second ESC follows. ESC O and ESC P wait
// for their next byte however long it takes: the keys they may be, Alt+O
// and Alt+P, do nothing, and only that byte tells them from F1 to F4 or
// the start of a terminal's answer.
class TerminalKeyDecoder {
  public:
    // Called with every read's bytes and the time they arrived, in ms;
    // appends what they complete, in order. It never ends a pending sequence
    // by time itself: bytes a late read returns may have waited in the
    // terminal's queue, so only flush decides that nothing followed.
    void feed(std::string_view bytes, std::uint64_t now_ms, std::vector<TerminalInput>& inputs);

    // Called when a wait for input ends without bytes: a sequence that has
    // waited escape_wait_ms since its last byte ends; a lone ESC becomes Esc.
    // A longer sequence is cut: no key can have begun it, so its rest,
    // whenever it comes, is swallowed to its end as if it had not waited.
    void flush(std::uint64_t now_ms, std::vector<TerminalInput>& inputs);

    // How long a host may wait for input before it must call flush: -1 when
    // nothing is pending, when only a cut sequence's rest is, or ESC O or
    // ESC P's next byte.
    int wait_ms(std::uint64_t now_ms) const;

    // Called when the terminal has not answered all of the questions the
    // program asked at asked_ms by the time it stopped waiting for them:
    // their answers come as input, late and perhaps in pieces. Until the
    // last of them (the primary device attributes, which terminals answer
    // last) or answer_wait_ms after asked_ms, nothing pending ends by time,
    // not even a lone ESC: it may be an answer's first byte.
    void expect_answers(std::uint64_t asked_ms) { answers_due_ms_ = asked_ms + answer_wait_ms; }

    // How far apart two presses may be and still be a double click: 0, the
    // same cell, while the terminal reports cells; about a cell where it
    // reports pixels.
    void set_double_click_reach(int across, int down) {
        reach_across_ = across;
        reach_down_ = down;
    }

  private:
    enum class State {
        ground,          // between keys
        escape,          // ESC
        ss3,             // ESC O, then perhaps modifier digits
        ss3_eight_bit,   // the 8-bit SS3, which is never Alt+O
        escape_p,        // ESC P: a device control string or Alt+P
        csi,             // ESC [ and its parameter and intermediate bytes
        csi_ignore,      // an overlong ESC [ or ESC O sequence, swallowed to its end
        linux_function,  // ESC [ [: the Linux console's F1 to F5
        mouse,           // the three raw bytes of an X10 mouse report
        string,          // the body of a DCS, OSC, APC, PM or SOS string
        string_escape,   // an ESC inside a string: its end, or a new sequence
    };

    // One byte: the bookkeeping every byte needs, then the state's own
    // function, which returns false where the byte ends the sequence
    // without being part of it.
    void decode(unsigned char byte, std::uint64_t now_ms, std::vector<TerminalInput>& inputs);
    bool decode_in_state(unsigned char byte, std::vector<TerminalInput>& inputs);
    // True in the states where an ESC ends what came before and starts a
    // new sequence.
    bool in_sequence() const;
    void decode_ground(unsigned char byte, std::vector<TerminalInput>& inputs);
    void decode_escape(unsigned char byte, std::vector<TerminalInput>& inputs);
    // Alt with a printable key: undo, redo, its scan code, or nothing.
    void decode_alt(unsigned char byte, std::vector<TerminalInput>& inputs);
    bool decode_ss3(unsigned char byte, std::vector<TerminalInput>& inputs);
    bool decode_escape_p(unsigned char byte, std::vector<TerminalInput>& inputs);
    bool decode_csi(unsigned char byte, std::vector<TerminalInput>& inputs);
    bool decode_csi_ignore(unsigned char byte);
    bool decode_linux_function(unsigned char byte, std::vector<TerminalInput>& inputs);
    void decode_mouse();
    bool decode_string(unsigned char byte);
    bool decode_string_escape(unsigned char byte, std::vector<TerminalInput>& inputs);
    void decode_c1(unsigned char control, std::vector<TerminalInput>& inputs);

    // What a byte is as part of UTF-8: the C1 control (0x80 to 0x9F) it is
    // or completes, raw or as C2 and a byte; or the letter whose Alt it
    // completes, a letter with its eighth bit set typed where a key may
    // start; 0 for neither.
    struct Utf8Byte {
        unsigned char control = 0;
        unsigned char alt_letter = 0;
    };
    // Follows UTF-8 characters to tell a control from a byte inside a
    // character.
    Utf8Byte read_utf8(unsigned char byte);

    void finish_csi(unsigned char final_byte, std::vector<TerminalInput>& inputs);
    // ESC [ < b ; column ; row and M or m: the report, or nothing where the
    // numbers are not three in bounds.
    void finish_mouse(const CsiParameters& fields, bool release,
                      std::vector<TerminalInput>& inputs);
    // ESC O with no modifier digits, or ESC P, that no sequence followed:
    // Alt+O or Alt+P.
    void give_pending_alt(std::vector<TerminalInput>& inputs) const;
    // ESC O with no modifier digits, or ESC P: only the next byte ends it.
    bool waits_for_next_byte() const;
    // One more byte of a CSI or SS3 sequence; past the bound the sequence is
    // garbage, swallowed to its end.
    void add_parameter(unsigned char byte);

    State state_ = State::ground;
    std::string parameters_;          // a CSI or SS3 sequence's bytes so far, bounded
    bool after_cr_ = false;           // the last byte was CR: an LF now is its pair
    bool after_cr_before_ = false;    // after_cr_ as it was before this byte
    bool cut_ = false;                // the pending sequence was cut by the wait
    bool was_cut_ = false;            // cut_ as it was before this byte
    int mouse_bytes_left_ = 0;        // of an X10 mouse report
    int utf8_left_ = 0;               // continuation bytes the UTF-8 character still has
    unsigned char utf8_lead_ = 0;     // the character's first byte
    bool utf8_typed_ = false;         // it began between keys, where it may be Alt
    std::uint64_t last_byte_ms_ = 0;  // when the pending sequence last grew
    // Until when answers to the program's questions may still come; 0 once
    // the last has come.
    std::uint64_t answers_due_ms_ = 0;
    // The last press, for double clicks: its cell and when it came.
    int press_column_ = 0;
    int press_row_ = 0;
    std::uint64_t press_ms_ = 0;
    bool pressed_before_ = false;
    int reach_across_ = 0;
    int reach_down_ = 0;
};

}  // namespace linesketch
