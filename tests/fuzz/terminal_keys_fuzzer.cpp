// Types random keys into the terminal's key decoder with random answers of
// the terminal between them (device attributes, reports, kitty graphics
// answers, strings of any length, X10 and urxvt mouse reports, 8-bit
// controls) and SGR mouse reports, well-formed or not, read in random
// pieces and with random waits around the Esc wait, as the terminal host
// reads them. The decoder must give exactly the keys typed and the mouse
// reports sent (a malformed one as nothing), never a byte of an answer or
// of a report as a key. Anything else aborts. An input that begins with
// 0xFE first gives the answers to the start-up questions late, as a slow
// link does: in pieces, with waits of any length, the keys typed among them.
// An input that begins with 0xFF is fed as it is, to check the waits alone.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/terminal/terminal_keys.h"
#include "platform/key_text.h"

namespace {

using linesketch::answer_wait_ms;
using linesketch::char_key;
using linesketch::escape_wait_ms;
using linesketch::extended_key;
using linesketch::HostAction;
using linesketch::MouseReport;
using linesketch::TerminalInput;
using linesketch::TerminalKeyDecoder;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "broken rule: %s\n", what);
    std::abort();
}

// The fuzz input read as choices; past its end every choice is 0.
class Choices {
  public:
    Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool done() const { return at_ >= size_; }
    unsigned byte() { return at_ < size_ ? data_[at_++] : 0; }
    // 0 to count - 1, for a count of at most 256.
    unsigned below(unsigned count) { return byte() % count; }
    // 0 to most, from two bytes.
    unsigned upto(unsigned most) { return (byte() << 8 | byte()) % (most + 1); }
    bool flip() { return (byte() & 1) != 0; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Where the bytes of the stream may be cut between reads, and what waits
// the host may make there.
enum class Gap {
    tight,      // inside a key's bytes: no wait past the Esc wait ends it
    any,        // any wait: the bytes so far cannot be a key's beginning
    long_wait,  // after a lone ESC, ESC O or ESC P: the wait ends a lone ESC
    late        // in an answer to the start-up questions: any wait until they are due
};

// Whether a byte goes on with ESC O or ESC P, which wait for their next
// byte: a modifier digit or a final byte after ESC O, a parameter or
// intermediate byte after ESC P.
bool continues(char pending, char byte) {
    const auto b = static_cast<unsigned char>(byte);
    if (pending == 'O') {
        return (b >= '0' && b <= '9') || b == ';' || (b >= 0x40 && b <= 0x7E);
    }
    return pending == 'P' && b >= 0x20 && b <= 0x3F;
}

struct Stream {
    std::string bytes;
    std::vector<Gap> gaps;  // gaps[i] is the gap after bytes[i]
    std::vector<TerminalInput> typed;
    // Alt+O or Alt+P was typed last ('O', 'P'; 0 for neither).
    char pending_alt = 0;
    // Where the late answers to the start-up questions end; 0 for none.
    std::size_t answers_end = 0;

    void add(std::string_view more, Gap inside, Gap after) {
        // Alt+O and Alt+P come only before a byte that does not go on with
        // them; before one that does, the user presses Enter.
        if (pending_alt != 0 && !more.empty() && continues(pending_alt, more.front())) {
            bytes.push_back('\r');
            gaps.push_back(Gap::any);
            typed.push_back({TerminalInput::Kind::key, char_key('\r')});
        }
        pending_alt = 0;
        for (const char c : more) {
            bytes.push_back(c);
            gaps.push_back(inside);
        }
        gaps.back() = after;
    }
    // A key: its bytes are never cut by a long wait.
    void key(std::string_view more, std::vector<TerminalInput> inputs = {}) {
        add(more, Gap::tight, Gap::any);
        typed.insert(typed.end(), inputs.begin(), inputs.end());
    }
    // An answer: any wait after its first introducer_length bytes.
    void answer(std::string_view more, std::size_t introducer_length) {
        const std::size_t start = bytes.size();
        add(more, Gap::any, Gap::any);
        for (std::size_t i = 0; i + 1 < introducer_length; ++i) {
            gaps[start + i] = Gap::tight;
        }
    }
};

TerminalInput key(char c) {
    return {TerminalInput::Kind::key, char_key(c)};
}

TerminalInput scan(int scan_code) {
    return {TerminalInput::Kind::key, extended_key(static_cast<char>(scan_code))};
}

// Keys with sequences, each with what it types.
struct SequenceKey {
    const char* bytes;
    int scan_code;  // 0: a character instead
    char character;
};

constexpr SequenceKey sequence_keys[] = {
    {"\033[A", 'H', 0},
    {"\033[B", 'P', 0},
    {"\033[C", 'M', 0},
    {"\033[D", 'K', 0},
    {"\033OA", 'H', 0},
    {"\033OD", 'K', 0},
    {"\033[1;5C", 'M', 0},
    {"\033[1;2A", 'H', 0},
    {"\033[;5D", 'K', 0},
    {"\033[1;5:1B", 'P', 0},
    {"\033[H", 0x47, 0},
    {"\033[F", 0x4F, 0},
    {"\033[1~", 0x47, 0},
    {"\033[4~", 0x4F, 0},
    {"\033[5~", 0x49, 0},
    {"\033[6;3~", 0x51, 0},
    {"\033[2~", 0x52, 0},
    {"\033[3~", 0x53, 0},
    {"\033OP", 0x3B, 0},
    {"\033O2Q", 0x3C, 0},
    {"\033[15~", 0x3F, 0},
    {"\033[21~", 0x44, 0},
    {"\033[24;6~", 0x86, 0},
    {"\033[[A", 0x3B, 0},
    {"\033[[E", 0x3F, 0},
    {"\033[Z", 0, '\t'},
    {"\033Op", 0, '0'},
    {"\033OM", 0, '\r'},
    {"\033Ok", 0, '+'},
    {"\033a", 0x1E, 0},
    {"\033Z", 0x2C, 0},
    {"\0331", 0x78, 0},
    {"\033 ", 0x39, 0},
    {"\033\177", 0, '\b'},
    {"\033\t", 0, '\t'},
    {"\033.", -1, 0},
    {"\033\\", -1, 0},
    {"\033[200~", -1, 0},
    {"\033[201~", -1, 0},
    {"\033\303\251", -1, 0},
    // Added last, so that the seeds' keys before them stay what they were.
    {"\033OS", 0x3E, 0},
    {"\033[23~", 0x85, 0},
    {"\033Oj", 0, '*'},
    {"\033Om", 0, '-'},
    {"\033On", 0, '.'},
    {"\033Oo", 0, '/'},
};

void add_sequence_key(Stream& stream, const SequenceKey& k) {
    if (k.scan_code > 0) {
        stream.key(k.bytes, {scan(k.scan_code)});
    } else if (k.scan_code == 0) {
        stream.key(k.bytes, {key(k.character)});
    } else {
        stream.key(k.bytes);
    }
}

// One UTF-8 character beyond ASCII and beyond the C1 controls.
std::string utf8_character(unsigned code) {
    std::string out;
    if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (code & 0x3F));
    return out;
}

unsigned character_code(std::minstd_rand& random) {
    switch (random() % 4) {
        case 0:
            return 0xA0 + random() % (0x800 - 0xA0);
        case 3:  // Latin-1, where a letter with its eighth bit set is Alt
            return 0xA0 + random() % 0x60;
        case 1: {
            const unsigned code = 0x800 + random() % (0x10000 - 0x800);
            return code >= 0xD800 && code < 0xE000 ? 0xFFFD : code;
        }
        default:
            return 0x10000 + random() % (0x110000 - 0x10000);
    }
}

// What a character typed between keys gives: Alt with the letter for a
// letter with its eighth bit set (U+00C1 to U+00FA), as xterm sends Alt;
// nothing for any other.
std::vector<TerminalInput> eighth_bit_alt(unsigned code) {
    const unsigned letter = code & 0x7F;
    const bool is_letter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    if (code < 0xC0 || code > 0xFF || !is_letter) {
        return {};
    }
    if (letter == 'u' || letter == 'U') {
        return {TerminalInput(HostAction{HostAction::Kind::undo})};
    }
    if (letter == 'e' || letter == 'E') {
        return {TerminalInput(HostAction{HostAction::Kind::redo})};
    }
    return {scan(*linesketch::alt_scan_code(static_cast<unsigned char>(letter)))};
}

// A string's body: printable ASCII and UTF-8 characters, no controls.
std::string string_body(std::size_t length, unsigned seed) {
    std::minstd_rand random(seed + 1);
    std::string body;
    while (body.size() < length) {
        if (random() % 8 == 0) {
            body += utf8_character(character_code(random));
        } else {
            body += static_cast<char>(0x20 + random() % 0x5F);
        }
    }
    return body;
}

std::string number(Choices& choices) {
    return std::to_string(choices.upto(choices.flip() ? 9999 : 300));
}

// A CSI answer's introducer: 7-bit, 8-bit or 8-bit in UTF-8.
std::string csi(Choices& choices) {
    switch (choices.below(4)) {
        case 0:
            return "\233";
        case 1:
            return "\302\233";
        default:
            return "\033[";
    }
}

// A string's introducer, 7-bit or 8-bit, and the terminator it ends with.
std::string string_introducer(Choices& choices, char seven_bit, char eight_bit) {
    switch (choices.below(3)) {
        case 0:
            return std::string(1, eight_bit);
        case 1:
            return std::string("\302") + eight_bit;
        default:
            return std::string("\033") + seven_bit;
    }
}

std::string string_terminator(Choices& choices) {
    switch (choices.below(4)) {
        case 0:
            return "\007";
        case 1:
            return "\234";
        case 2:
            return "\302\234";
        default:
            return "\033\\";
    }
}

void add_answer(Stream& stream, Choices& choices) {
    switch (choices.below(12)) {
        case 0: {  // primary device attributes
            const std::string intro = csi(choices);
            std::string answer = intro + "?62";
            for (unsigned i = choices.below(6); i > 0; --i) {
                answer += ";" + number(choices);
            }
            stream.answer(answer + "c", intro.size());
            return;
        }
        case 1: {  // secondary device attributes, cursor and window reports, modes
            const std::string intro = csi(choices);
            static constexpr const char* shapes[] = {">", "", "8;", "?", "?"};
            static constexpr const char* ends[] = {"c", "R", "t", "$y", "u"};
            const unsigned shape = choices.below(5);
            stream.answer(intro + shapes[shape] + number(choices) + ";" + number(choices) + ";" +
                              number(choices) + ends[shape],
                          intro.size());
            return;
        }
        case 2: {  // focus reports
            const std::string intro = csi(choices);
            stream.answer(intro + (choices.flip() ? "I" : "O"), intro.size());
            return;
        }
        case 3: {  // X10 mouse: three raw bytes, each 32 or more
            const std::string intro = csi(choices);
            std::string answer = intro + "M";
            // Past column 223 some terminals wrap a number: any byte at all,
            // Ctrl+C's and Ctrl+Z's among them.
            for (int i = 0; i < 3; ++i) {
                answer +=
                    static_cast<char>(choices.flip() ? choices.byte() : 0x20 + choices.below(0xE0));
            }
            stream.answer(answer, intro.size());
            return;
        }
        case 4: {  // SGR mouse, pressed or released: a report where its numbers are in bounds
            const std::string intro = csi(choices);
            const unsigned button = choices.flip() ? choices.below(256) : choices.upto(9999);
            const unsigned column = choices.upto(choices.flip() ? 99999 : 300);
            const unsigned row = choices.upto(choices.flip() ? 99999 : 300);
            const bool release = choices.flip();
            stream.answer(intro + "<" + std::to_string(button) + ";" + std::to_string(column) +
                              ";" + std::to_string(row) + (release ? "m" : "M"),
                          intro.size());
            if (button <= 255 && column >= 1 && row >= 1) {
                stream.typed.emplace_back(MouseReport{static_cast<int>(button & ~28U),
                                                      static_cast<int>(column),
                                                      static_cast<int>(row), release, false});
            }
            return;
        }
        case 5: {  // urxvt mouse: the button is 32 or more
            const std::string intro = csi(choices);
            stream.answer(intro + std::to_string(32 + choices.below(64)) + ";" + number(choices) +
                              ";" + number(choices) + "M",
                          intro.size());
            return;
        }
        case 6: {  // a long private CSI, perhaps past any bound
            const std::string intro = csi(choices);
            static constexpr char markers[] = {'?', '>', '<', '='};
            std::string answer = intro + markers[choices.below(4)];
            const unsigned length = choices.upto(400);
            const std::string body = string_body(length, choices.byte());
            for (const char c : body) {
                answer += "0123456789;:"[static_cast<unsigned char>(c) % 12];
            }
            // Never a mouse report's final byte after its marker: those
            // come well-formed or not in their own case above.
            char final_byte = static_cast<char>(0x40 + choices.below(0x3F));
            if (answer[intro.size()] == '<' && (final_byte == 'M' || final_byte == 'm')) {
                final_byte = 'c';
            }
            answer += final_byte;
            stream.answer(answer, intro.size());
            return;
        }
        case 7: {  // kitty graphics answers
            const std::string intro = string_introducer(choices, '_', '\237');
            const std::string body = choices.flip() ? "Gi=31;OK" : "Gi=31;ENOENT:no such file";
            stream.answer(intro + body + string_terminator(choices), intro.size());
            return;
        }
        case 8:     // an OSC string of any length
        case 9:     // an APC string
        case 10: {  // a DCS string, which begins with a parameter or intermediate byte
            const unsigned kind = choices.below(3);
            static constexpr char seven_bit[] = {']', '_', 'P'};
            static constexpr char eight_bit[] = {'\235', '\237', '\220'};
            std::string intro = string_introducer(choices, seven_bit[kind], eight_bit[kind]);
            if (kind == 2) {
                intro += static_cast<char>(0x20 + choices.below(0x20));
            }
            const unsigned length = choices.flip() ? choices.upto(9000) : choices.upto(64);
            stream.answer(intro + string_body(length, choices.byte()) + string_terminator(choices),
                          intro.size());
            return;
        }
        default: {  // C1 controls that mean nothing from a terminal
            static constexpr char controls[] = {'\200', '\205', '\210', '\216', '\231', '\234'};
            const std::string control(1, controls[choices.below(6)]);
            stream.answer(choices.flip() ? "\302" + control : control, 1);
            return;
        }
    }
}

// Alt+U and Alt+E in the forms a terminal sends them, undo and redo, and F3,
// reopen.
struct ActionKey {
    const char* bytes;
    HostAction::Kind action;
};

constexpr ActionKey action_keys[] = {
    {"\033u", HostAction::Kind::undo},
    {"\033E", HostAction::Kind::redo},
    {"\033[117;3u", HostAction::Kind::undo},
    {"\033[101;4u", HostAction::Kind::redo},
    {"\033[117:85;3:1u", HostAction::Kind::undo},
    {"\033[27;3;101~", HostAction::Kind::redo},
    {"\033OR", HostAction::Kind::reopen},
    {"\033[13;2~", HostAction::Kind::reopen},
};

// A key; with may_wait false, never one that waits for what follows it (a
// lone Esc, Alt+O, Alt+P).
void add_key(Stream& stream, Choices& choices, bool may_wait = true) {
    const unsigned which = choices.below(8);
    if (which == 3 && !may_wait) {
        stream.key("z", {key('z')});
        return;
    }
    switch (which) {
        case 7: {
            const ActionKey& k = action_keys[choices.below(std::size(action_keys))];
            stream.key(k.bytes, {TerminalInput(HostAction{k.action})});
            return;
        }
        case 0:
        case 1: {
            const char c = static_cast<char>(0x20 + choices.below(0x5F));
            stream.key(std::string(1, c), {key(c)});
            return;
        }
        case 2:
            add_sequence_key(stream, sequence_keys[choices.below(std::size(sequence_keys))]);
            return;
        case 3: {  // the Esc key, Alt+O, Alt+P: only the wait tells them from a sequence
            static constexpr const char* bytes[] = {"\033", "\033O", "\033P"};
            const TerminalInput inputs[] = {key('\033'), scan(0x18), scan(0x19)};
            const unsigned which = choices.below(3);
            stream.add(bytes[which], Gap::tight, Gap::long_wait);
            stream.typed.push_back(inputs[which]);
            stream.pending_alt = bytes[which][1];
            return;
        }
        case 4: {  // control keys
            const char c = static_cast<char>(choices.below(0x20));
            switch (c) {
                case '\033':
                    stream.key("\r", {key('\r')});
                    return;
                case '\r':
                case '\t':
                    stream.key(std::string(1, c), {key(c)});
                    return;
                case '\n':
                    // An LF right after a CR is its pair, Enter once.
                    if (!stream.bytes.empty() && stream.bytes.back() == '\r') {
                        stream.key("\n");
                    } else {
                        stream.key("\n", {key('\r')});
                    }
                    return;
                case '\b':
                    stream.key("\b", {key('\b')});
                    return;
                case '\003':
                    stream.key("\003", {{TerminalInput::Kind::break_key, {}}});
                    return;
                case '\032':
                    stream.key("\032", {{TerminalInput::Kind::suspend, {}}});
                    return;
                default:
                    stream.key(std::string(1, c));
                    return;
            }
        }
        case 5:
            stream.key("\177", {key('\b')});
            return;
        default: {  // a character beyond ASCII, which the PC keys cannot hold
            std::minstd_rand random(choices.byte());
            const unsigned code = character_code(random);
            // Right after Alt+O or Alt+P, whose sequence it ends, it is
            // nothing.
            stream.key(utf8_character(code), stream.pending_alt == 0
                                                 ? eighth_bit_alt(code)
                                                 : std::vector<TerminalInput>{});
            return;
        }
    }
}

// The answers to the start-up questions as a slow link brings them late:
// the kitty graphics reply, the cell's size, the mouse's pixel mode and the
// largest sixel image, each
// perhaps missing, then the device attributes, every one of them cut
// anywhere, with keys typed between them.
void add_late_answers(Stream& stream, Choices& choices) {
    static constexpr const char* answers[] = {"\033_Gi=31;OK\033\\", "\033[6;20;10t",
                                              "\033[?1016;2$y", "\033[?2;0;1000;1000S"};
    for (const char* answer : answers) {
        if (choices.flip()) {
            stream.add(answer, Gap::late, Gap::late);
        }
        for (unsigned keys = choices.below(3); keys > 0; --keys) {
            add_key(stream, choices, false);
        }
    }
    stream.add(csi(choices) + "?62;4;22c", Gap::late, Gap::late);
    stream.answers_end = stream.bytes.size();
}

// The terminal host: reads when bytes come, calls flush when a wait for
// them ends empty.
class Host {
  public:
    // The start-up questions asked now; their answers are owed until the
    // last of them is read, and time stops short of when they are due.
    void expect_answers() {
        decoder_.expect_answers(now_);
        due_ = now_ + answer_wait_ms;
        owing_ = true;
    }
    void answered() { owing_ = false; }

    void read(std::string_view bytes) {
        if (!bytes.empty()) {
            decoder_.feed(bytes, now_, decoded_);
            check_wait();
        }
    }

    // A wait of that long for bytes, flushing each time the decoder's wait
    // ends without any.
    void wait_for_input(std::uint64_t ms) {
        ms = before_due(ms);
        for (;;) {
            const int wait = check_wait();
            if (wait < 0 || static_cast<std::uint64_t>(wait) > ms) {
                now_ += ms;
                return;
            }
            now_ += static_cast<std::uint64_t>(wait);
            ms -= static_cast<std::uint64_t>(wait);
            decoder_.flush(now_, decoded_);
            // The host would spin for ever on a wait that stays over.
            if (decoder_.wait_ms(now_) != -1) {
                fail("a flush at the end of the wait leaves something to wait for");
            }
        }
    }

    // Busy elsewhere: bytes may wait in the terminal's queue meanwhile.
    void busy(std::uint64_t ms) { now_ += before_due(ms); }

    // A wait cut short, by a signal: the decoder keeps waiting.
    void early_flush() {
        if (check_wait() > 0) {
            const std::size_t before = decoded_.size();
            decoder_.flush(now_, decoded_);
            if (decoded_.size() != before || decoder_.wait_ms(now_) <= 0) {
                fail("a flush before the wait is over changed something");
            }
        }
    }

    const std::vector<TerminalInput>& decoded() const { return decoded_; }

  private:
    int check_wait() const {
        const int wait = decoder_.wait_ms(now_);
        const auto longest = static_cast<int>(owing_ ? answer_wait_ms : escape_wait_ms);
        if (wait < -1 || wait > longest) {
            fail("a wait outside -1 to the Esc wait, or to the answers' wait while they are owed");
        }
        return wait;
    }

    std::uint64_t before_due(std::uint64_t ms) const {
        return owing_ && now_ + ms >= due_ ? due_ - 1 - now_ : ms;
    }

    TerminalKeyDecoder decoder_;
    std::vector<TerminalInput> decoded_;
    std::uint64_t now_ = 1000;
    std::uint64_t due_ = 0;
    bool owing_ = false;
};

// Reads the stream in pieces, waiting between them as each gap allows.
class Reader {
  public:
    explicit Reader(unsigned seed) : random_(seed + 1) {}

    // Decides the gaps of the bytes added since the last call; the bytes
    // after the last cut stay unread until a later call or finish.
    void play(Host& host, const Stream& stream, Choices& choices) {
        for (; next_ < stream.bytes.size(); ++next_) {
            const Gap gap = stream.gaps[next_];
            // Most gaps inside long bodies pass without taking a choice.
            const bool at_end = next_ + 1 == stream.bytes.size();
            if (gap == Gap::any && !at_end && random_() % 64 != 0) {
                continue;
            }
            if (gap != Gap::long_wait && choices.below(4) != 0) {
                continue;
            }
            host.read(std::string_view(stream.bytes).substr(start_, next_ + 1 - start_));
            start_ = next_ + 1;
            if (stream.answers_end != 0 && start_ >= stream.answers_end) {
                host.answered();
            }
            wait(host, gap, choices);
        }
    }

    void finish(Host& host, const Stream& stream) {
        host.read(std::string_view(stream.bytes).substr(start_));
        start_ = stream.bytes.size();
        host.answered();
        // The last wait ends whatever the last key left pending.
        host.wait_for_input(2 * escape_wait_ms);
    }

  private:
    static void wait(Host& host, Gap gap, Choices& choices) {
        const auto wait = static_cast<unsigned>(escape_wait_ms);
        switch (gap) {
            case Gap::tight:
                if (choices.flip()) {
                    host.wait_for_input(choices.below(wait));
                } else if (choices.flip()) {
                    host.busy(choices.upto(4 * wait));
                } else {
                    host.early_flush();
                }
                return;
            case Gap::any:
                host.wait_for_input(choices.upto(4 * wait));
                return;
            case Gap::long_wait:
                host.wait_for_input(wait + choices.upto(2 * wait));
                return;
            case Gap::late:
                host.wait_for_input(choices.upto(static_cast<unsigned>(answer_wait_ms) / 4));
                return;
        }
    }

    std::minstd_rand random_;
    std::size_t start_ = 0;  // the first byte not yet read
    std::size_t next_ = 0;   // the first byte whose gap is not yet decided
};

// Arbitrary bytes, not what a terminal sends: only the host's rules are
// checked, that no wait is out of bounds and none stays over after a flush.
void play_raw(const std::uint8_t* data, std::size_t size) {
    Host host;
    std::minstd_rand random(static_cast<unsigned>(size));
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = 1 + random() % 16;
        host.read(bytes.substr(at, length));
        at += length;
        host.wait_for_input(random() % (3 * escape_wait_ms));
    }
    host.wait_for_input(2 * escape_wait_ms);
}

std::size_t keys_typed = 0;
std::size_t answer_bytes = 0;

void say_what_was_typed() {
    std::fprintf(stderr, "terminal keys fuzzer: %zu keys typed among %zu bytes of answers\n",
                 keys_typed, answer_bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool said_at_exit = std::atexit(say_what_was_typed) == 0;
    static_cast<void>(said_at_exit);
    // An input that begins with 0xFF is played as it is.
    if (size > 0 && data[0] == 0xFF) {
        play_raw(data + 1, size - 1);
        return 0;
    }
    const bool late = size > 0 && data[0] == 0xFE;
    Choices choices(late ? data + 1 : data, late ? size - 1 : size);
    Stream stream;
    Host host;
    Reader reader(static_cast<unsigned>(size));
    if (late) {
        host.expect_answers();
        add_late_answers(stream, choices);
        reader.play(host, stream, choices);
    }
    for (int item = 0; item < 2000 && !choices.done(); ++item) {
        const std::size_t from = stream.bytes.size();
        if (choices.flip()) {
            add_key(stream, choices);
        } else {
            add_answer(stream, choices);
            answer_bytes += stream.bytes.size() - from;
        }
        reader.play(host, stream, choices);
    }
    // Alt+O or Alt+P last waits for a key after it.
    if (stream.pending_alt != 0) {
        stream.key("\r", {key('\r')});
    }
    reader.finish(host, stream);
    keys_typed += stream.typed.size();
    // Whether a press is a double click depends on when the reads came,
    // which the stream does not know; only a press can be one.
    std::vector<TerminalInput> decoded = host.decoded();
    for (TerminalInput& input : decoded) {
        if (input.kind == TerminalInput::Kind::mouse && input.mouse.double_click) {
            if (input.mouse.release || (input.mouse.button & (32 | 64 | 128)) != 0) {
                fail("a double click that is no press");
            }
            input.mouse.double_click = false;
        }
    }
    if (decoded != stream.typed) {
        std::fprintf(stderr, "typed %zu keys, decoded %zu\n", stream.typed.size(),
                     host.decoded().size());
        fail("the keys decoded are not the keys typed");
    }
    return 0;
}
