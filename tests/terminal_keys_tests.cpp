#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hosts/terminal/csi_parameters.h"
#include "hosts/terminal/terminal_keys.h"
#include "support/pc_keys.h"

namespace linesketch {

// Key texts hold NUL and scan codes: show them as numbers.
void PrintTo(const TerminalInput& input, std::ostream* out) {
    if (input.kind == TerminalInput::Kind::break_key) {
        *out << "break";
        return;
    }
    if (input.kind == TerminalInput::Kind::suspend) {
        *out << "suspend";
        return;
    }
    if (input.kind == TerminalInput::Kind::action) {
        *out << (input.action.kind == HostAction::Kind::undo ? "undo" : "redo");
        return;
    }
    if (input.kind == TerminalInput::Kind::mouse) {
        const MouseReport& m = input.mouse;
        *out << "mouse " << m.button << " at " << m.column << ',' << m.row
             << (m.release ? " up" : " down") << (m.double_click ? " double" : "");
        return;
    }
    *out << "key";
    for (const char c : input.key) {
        *out << ' ' << static_cast<int>(static_cast<unsigned char>(c));
    }
}

namespace {

using Kind = TerminalInput::Kind;

constexpr std::uint64_t wait = escape_wait_ms;

TerminalInput key(KeyText text) {
    return {Kind::key, std::move(text)};
}

TerminalInput scan(int scan_code) {
    return key(extended_key(static_cast<char>(scan_code)));
}

const TerminalInput esc = key("\033");
const TerminalInput enter = key("\r");
const TerminalInput backspace = key("\b");
const TerminalInput tab = key("\t");
const TerminalInput break_key = {Kind::break_key, {}};
const TerminalInput suspend = {Kind::suspend, {}};
const TerminalInput up = scan('H');
const TerminalInput down = scan('P');
const TerminalInput right = scan('M');
const TerminalInput left = scan('K');
const TerminalInput home = scan(0x47);
const TerminalInput end = scan(0x4F);
const TerminalInput alt_o = scan(0x18);
const TerminalInput alt_p = scan(0x19);
const TerminalInput f4 = scan(0x3E);
const TerminalInput undo{HostAction{HostAction::Kind::undo}};
const TerminalInput redo{HostAction{HostAction::Kind::redo}};
const TerminalInput reopen{HostAction{HostAction::Kind::reopen}};

// One read's bytes and when they arrived, or a wait that ended without any.
struct Step {
    std::string bytes;
    std::uint64_t ms = 0;
    bool quiet = false;
};

Step read(std::string bytes, std::uint64_t ms = 0) {
    return {std::move(bytes), ms, false};
}

Step quiet(std::uint64_t ms) {
    return {{}, ms, true};
}

void run(TerminalKeyDecoder& decoder, const std::vector<Step>& steps,
         std::vector<TerminalInput>& inputs) {
    for (const Step& step : steps) {
        if (step.quiet) {
            decoder.flush(step.ms, inputs);
        } else {
            decoder.feed(step.bytes, step.ms, inputs);
        }
    }
}

// asked_ms: when the program asked questions whose answers are still owed
// (-1: none are).
std::vector<TerminalInput> decode(const std::vector<Step>& steps, std::int64_t asked_ms = -1) {
    TerminalKeyDecoder decoder;
    if (asked_ms >= 0) {
        decoder.expect_answers(static_cast<std::uint64_t>(asked_ms));
    }
    std::vector<TerminalInput> inputs;
    run(decoder, steps, inputs);
    return inputs;
}

struct DecodeCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<TerminalInput> inputs;
};

void expect_cases(const std::vector<DecodeCase>& cases, std::int64_t asked_ms = -1) {
    for (const DecodeCase& decode_case : cases) {
        EXPECT_EQ(decode(decode_case.steps, asked_ms), decode_case.inputs) << decode_case.name;
    }
}

TEST(TerminalKeyDecoderTest, TypesCharactersAndControlKeys) {
    expect_cases({
        {"printable ascii",
         {read(" 09AZaz~!")},
         {key(" "), key("0"), key("9"), key("A"), key("Z"), key("a"), key("z"), key("~"),
          key("!")}},
        {"enter, backspace and tab", {read("\r\177\b\t")}, {enter, backspace, backspace, tab}},
        {"line feed is enter", {read("\n\n")}, {enter, enter}},
        {"cr lf counts once", {read("a\r\nb\r\n\r")}, {key("a"), enter, key("b"), enter, enter}},
        {"cr lf split across reads", {read("\r", 0), read("\n", 5)}, {enter}},
        {"lf cr counts twice", {read("\n\r")}, {enter, enter}},
        {"ctrl+c breaks", {read("a\003b")}, {key("a"), break_key, key("b")}},
        {"ctrl+z suspends", {read("a\032b")}, {key("a"), suspend, key("b")}},
        {"other control bytes are ignored",
         {read("\001\002\004\005\007\014\016\021\023\034\037x")},
         {key("x")}},
        {"utf-8 is ignored, every byte of it",
         {read("a\320\271b\342\202\254c\360\237\230\200d\302\261e\303\200f\303\277g")},
         {key("a"), key("b"), key("c"), key("d"), key("e"), key("f"), key("g")}},
        {"utf-8 split across reads", {read("\342\202"), read("\254x")}, {key("x")}},
        {"keys in one read all come, in order",
         {read("q\033[Aw\033OB\033[5~\033[1;5C\r\033ax\177")},
         {key("q"), up, key("w"), down, scan(0x49), right, enter, scan(0x1E), key("x"), backspace}},
    });
}

TEST(TerminalKeyDecoderTest, DecodesTheSequencesOfKeysWithoutCharacters) {
    expect_cases({
        {"arrows after ESC [", {read("\033[A\033[B\033[C\033[D")}, {up, down, right, left}},
        {"arrows after ESC O", {read("\033OA\033OB\033OC\033OD")}, {up, down, right, left}},
        {"home and end",
         {read("\033[H\033[F\033OH\033OF\033[1~\033[7~\033[4~\033[8~")},
         {home, end, home, end, home, home, end, end}},
        {"page up and down, insert, delete",
         {read("\033[5~\033[6~\033[2~\033[3~")},
         {scan(0x49), scan(0x51), scan(0x52), scan(0x53)}},
        // F3 is the host's reopen, never a key for the editor.
        {"f1 to f4 after ESC O",
         {read("\033OP\033OQ\033OR\033OS")},
         {scan(0x3B), scan(0x3C), reopen, scan(0x3E)}},
        {"f1 to f12 after ESC [",
         {read("\033[11~\033[12~\033[13~\033[14~\033[15~\033[17~\033[18~\033[19~\033[20~"
               "\033[21~\033[23~\033[24~")},
         {scan(0x3B), scan(0x3C), reopen, scan(0x3E), scan(0x3F), scan(0x40), scan(0x41),
          scan(0x42), scan(0x43), scan(0x44), scan(0x85), scan(0x86)}},
        {"the linux console's f1 to f5",
         {read("\033[[A\033[[B\033[[C\033[[D\033[[E")},
         {scan(0x3B), scan(0x3C), reopen, scan(0x3E), scan(0x3F)}},
        {"f3 with modifiers and in 8 bits",
         {read("\033[13;5~\033O2R\217R")},
         {reopen, reopen, reopen}},
        {"modifiers give the plain key",
         {read("\033[1;5C\033[3;2~\033[1;3P\033[1;2H\033[15;5~\033[24;6~\033[1;5:1A\033O2Q"
               "\033[;5D")},
         {right, scan(0x53), scan(0x3B), home, scan(0x3F), scan(0x86), up, scan(0x3C), left}},
        {"shift+tab is tab", {read("\033[Z\033[1;2Z")}, {tab, tab}},
        {"the keypad in application mode",
         {read("\033Op\033Oy\033Ok\033Om\033Oj\033Oo\033On\033OM")},
         {key("0"), key("9"), key("+"), key("-"), key("*"), key("/"), key("."), enter}},
    });
}

TEST(TerminalKeyDecoderTest, SwallowsUnknownSequencesAndTerminalAnswersWhole) {
    const std::vector<std::pair<const char*, std::string>> swallowed = {
        {"unknown key after ESC [", "\033[99~"},
        {"unknown letter after ESC [", "\033[1;5X\033[G"},
        {"unknown key after ESC O", "\033Oz\033O5z"},
        {"primary device attributes", "\033[?62;4;22c"},
        {"secondary device attributes", "\033[>1;4000;29c"},
        {"cursor position reports, shift+f3's bytes among them", "\033[12;40R\033[1;2R"},
        {"window size report", "\033[8;24;80t"},
        {"keyboard flags report", "\033[?0u"},
        {"a mouse report of two numbers", "\033[<0;10M"},
        {"intermediate byte", "\033[2 q"},
        {"a number too big for any key", "\033[4294967299~\033[99999999999999999999~"},
        {"cursor moves, which no key sends", "\033[2A\033[12;40H"},
        {"kitty graphics answer", "\033_Gi=31;OK\033\\"},
        {"kitty graphics error", "\033_Gi=31;ENOENT:no such file\033\\"},
        {"a long answer", "\033_G" + std::string(1000, 'y') + "\033\\"},
        {"device control strings", "\033P1$r0m\033\\\033P>|term(1.2)\033\\\033P!|00000000\033\\"},
        {"osc ended by bel", "\033]11;rgb:0000/0000/0000\007"},
        {"osc ended by st", "\033]10;rgb:ffff/ffff/ffff\033\\"},
        {"osc holding utf-8", "\033]l\303\251t\033\\"},
        {"a stray string terminator", "\033\\"},
        {"alt with punctuation", "\033.\033/\033~\033;\033'"},
    };
    for (const auto& [name, bytes] : swallowed) {
        EXPECT_EQ(decode({read(bytes + "x")}), std::vector<TerminalInput>{key("x")}) << name;
    }

    expect_cases({
        {"an answer split across reads",
         {read("\033_Gi=3", 0), read("1;OK\033", 1), read("\\x", 2)},
         {key("x")}},
        {"answers, then a key", {read("\033[?62;4c\033_Gi=1;OK\033\\\033[A")}, {up}},
        {"pasted text is typed, its markers are not",
         {read("\033[200~hi\033[201~")},
         {key("h"), key("i")}},
        {"a control byte ends a sequence and counts as itself",
         {read("\033[1;\rx\033_Gjunk\ry\033]0;title\003")},
         {enter, key("x"), enter, key("y"), break_key}},
        {"ESC ends a sequence and begins the next",
         {read("\033[12\033[Ax\033_Gjunk\033[B\033P1$r\033OC\033[[\033[D")},
         {up, key("x"), down, right, left}},
    });
}

TEST(TerminalKeyDecoderTest, EscAndAltDependOnWhatFollowsAndWhen) {
    expect_cases({
        {"a lone esc is esc once the wait is over", {read("\033", 100), quiet(100 + wait)}, {esc}},
        {"a flush before the wait is over keeps waiting",
         {read("\033", 100), quiet(100 + wait - 1), read("[A", 100 + wait - 1)},
         {up}},
        {"an arrow split after ESC", {read("\033", 0), read("[A", wait - 1)}, {up}},
        {"an arrow split after ESC [", {read("\033[", 0), read("A", 1)}, {up}},
        {"a modified key in three reads",
         {read("\033[1;", 0), read("5", 10), read("C", 20)},
         {right}},
        {"a late read without a flush still completes the sequence",
         {read("\033", 0), read("[A", 10 * wait)},
         {up}},
        {"the wait counts from the sequence's last byte",
         {read("\033[1", 0), read(";5", 40), quiet(wait + 10), read("C", wait + 10)},
         {right}},
        {"after the wait the rest is typed",
         {read("\033", 0), quiet(wait), read("[A", wait + 5)},
         {esc, key("["), key("A")}},
        {"esc esc: the first is esc at once", {read("\033\033")}, {esc}},
        {"esc esc, then the second after the wait", {read("\033\033", 0), quiet(wait)}, {esc, esc}},
        {"esc, then an arrow", {read("\033\033[A")}, {esc, up}},
        {"esc in a later read", {read("\033", 0), read("\033", 10)}, {esc}},
        {"a string's ESC then a sequence's", {read("\033_Gi=1\033\033[A")}, {up}},
        {"a string's last ESC is never esc",
         {read("\033_Gi=1;OK\033", 0), quiet(wait), read("\\x", wait + 1)},
         {key("x")}},
        {"alt with lower-case letters",
         {read("\033a\033b\033c\033d\033e\033f\033g\033h\033i\033j\033k\033l\033m\033n\033o"
               "\033p\033q\033r\033s\033t\033u\033v\033w\033x\033y\033z")},
         {scan(0x1E), scan(0x30), scan(0x2E), scan(0x20), redo,       scan(0x21), scan(0x22),
          scan(0x23), scan(0x17), scan(0x24), scan(0x25), scan(0x26), scan(0x32), scan(0x31),
          scan(0x18), scan(0x19), scan(0x10), scan(0x13), scan(0x1F), scan(0x14), undo,
          scan(0x2F), scan(0x11), scan(0x2D), scan(0x15), scan(0x2C)}},
        {"alt with upper-case letters",
         {read("\033A\033S\033Z\033Q")},
         {scan(0x1E), scan(0x1F), scan(0x2C), scan(0x10)}},
        // Alt+O and Alt+P do nothing; F1 to F4 and answers begin with their
        // bytes, however late the rest comes.
        {"alt+O waits for its next byte",
         {read("\033O", 0), quiet(wait), quiet(100 * wait), read("\r", 100 * wait)},
         {alt_o, enter}},
        {"alt+P waits for its next byte",
         {read("\033P", 0), quiet(wait), read("\033[A", 100 * wait)},
         {alt_p, up}},
        {"f4 split long after ESC O", {read("\033O", 0), quiet(wait), read("S", 2 * wait)}, {f4}},
        {"a dcs answer split long after ESC P",
         {read("\033P", 0), quiet(wait), read("1$rc\033\\x", 2 * wait)},
         {key("x")}},
        {"alt+O repeating",
         {read("\033O", 0), read("\033O", 30), read("\033O", 60), quiet(60 + wait),
          read("\t", 60 + wait)},
         {alt_o, alt_o, alt_o, tab}},
        {"alt+P repeating",
         {read("\033P", 0), read("\033P", 30), quiet(30 + wait), read("\033", 30 + wait),
          quiet(30 + 2 * wait)},
         {alt_p, alt_p, esc}},
        {"alt+P, then a letter", {read("\033Px")}, {alt_p, key("x")}},
        {"alt+O, then enter", {read("\033O\r")}, {alt_o, enter}},
        {"alt with digits, space, minus and equals",
         {read("\0331\0332\0339\0330\033 \033-\033=")},
         {scan(0x78), scan(0x79), scan(0x80), scan(0x81), scan(0x39), scan(0x82), scan(0x83)}},
        {"alt with a control key is that key",
         {read("\033\r\033\177\033\t\033\003")},
         {enter, backspace, tab, break_key}},
        {"alt beyond ascii is ignored", {read("\033\303\251x")}, {key("x")}},
    });
}

// xterm and mlterm send Alt with a key as the key with its eighth bit set,
// in UTF-8: a letter between U+00C1 and U+00FA is Alt with that letter.
TEST(TerminalKeyDecoderTest, ALetterWithItsEighthBitSetIsAltWithTheLetter) {
    expect_cases({
        {"alt with letters",
         {read("\303\241\303\272\303\201\303\232\303\251")},
         {scan(0x1E), scan(0x2C), scan(0x1E), scan(0x2C), scan(0x17)}},
        {"split across reads", {read("\303", 0), read("\265", 1)}, {undo}},
        {"split by a wait", {read("\303", 0), quiet(wait), read("\245", 500)}, {redo}},
        {"among keys", {read("a\303\265b")}, {key("a"), undo, key("b")}},
        {"what is no letter with the eighth bit is nothing",
         {read("\302\261\303\200\303\233\303\240\303\273\303\277x")},
         {key("x")}},
        {"never inside a string or a sequence",
         {read("\033]0;\303\265\007\033[\303\265x")},
         {key("x")}},
        {"never after ESC", {read("\033\303\265x")}, {key("x")}},
    });
}

TEST(TerminalKeyDecoderTest, WaitsOnlyWhileASequenceIsPending) {
    struct WaitCase {
        const char* name;
        std::vector<Step> steps;
        std::uint64_t now_ms;
        int wait_ms;
    };
    const int full = static_cast<int>(wait);
    const std::vector<WaitCase> cases = {
        {"nothing read", {}, 0, -1},
        {"keys only", {read("ab\r\033[A", 100)}, 100, -1},
        {"a lone ESC just read", {read("\033", 100)}, 100, full},
        {"a lone ESC part way", {read("\033", 100)}, 130, full - 30},
        {"a lone ESC at the end of the wait", {read("\033", 100)}, 100 + wait, 0},
        {"a lone ESC long after", {read("\033", 100)}, 100 + 20 * wait, 0},
        {"a clock behind the last byte", {read("\033", 100)}, 90, full},
        {"an ESC the flush made esc", {read("\033", 100), quiet(100 + wait)}, 100 + wait, -1},
        {"an early flush", {read("\033", 100), quiet(120)}, 120, full - 20},
        {"a sequence, from its last byte", {read("\033[1", 100), read(";5", 130)}, 140, full - 10},
        {"ESC O, for its next byte", {read("\033O", 100), quiet(200)}, 210, -1},
        {"ESC P, for its next byte", {read("\033P", 100)}, 110, -1},
        {"ESC O and a modifier digit", {read("\033O2", 100)}, 110, full - 10},
        {"a string", {read("\033_Gi=1", 100)}, 100, full},
        {"an overlong sequence", {read("\033[" + std::string(1000, '1'), 100)}, 100, full},
        {"a sequence cut by the wait", {read("\033[?6", 100), quiet(100 + wait)}, 100 + wait, -1},
        {"a string cut by the wait", {read("\033]0;t", 100), quiet(100 + wait)}, 200 + wait, -1},
        {"a cut sequence's rest",
         {read("\033[?6", 100), quiet(100 + wait), read("2", 300)},
         310,
         full - 10},
    };
    for (const WaitCase& wait_case : cases) {
        TerminalKeyDecoder decoder;
        std::vector<TerminalInput> inputs;
        run(decoder, wait_case.steps, inputs);
        EXPECT_EQ(decoder.wait_ms(wait_case.now_ms), wait_case.wait_ms) << wait_case.name;
    }
}

TEST(TerminalKeyDecoderTest, DropsOverlongSequences) {
    // Garbage in a sequence's parameters is swallowed up to its end, never a key.
    expect_cases({
        {"after ESC [", {read("\033[" + std::string(10000, '1') + "Ax")}, {key("x")}},
        {"after ESC O", {read("\033O" + std::string(10000, '5') + "Ax")}, {key("x")}},
        {"in many reads",
         {read("\033["), read(std::string(5000, ';')), read(std::string(5000, '2')), read("~x")},
         {key("x")}},
    });
}

TEST(TerminalKeyDecoderTest, CountsStringsOfAnyLengthToTheirEnd) {
    // Nothing of a string is kept, however long: its bytes are never typed.
    const std::string body(100000, 'c');
    expect_cases({
        {"osc ended by st", {read("\033]0;" + body + "\033\\x")}, {key("x")}},
        {"osc ended by bel", {read("\033]0;" + body + "\007x")}, {key("x")}},
        {"dcs", {read("\033P1$r" + body + "\033\\x")}, {key("x")}},
        {"apc", {read("\033_G" + body + "\033\\x")}, {key("x")}},
        {"in many reads, with waits between them",
         {read("\033_Gi=1;", 0), read(body, 1), quiet(1 + wait), read(body, 500), quiet(500 + wait),
          read(body + "\033", 900), quiet(900 + wait), read("\\x", 1300)},
         {key("x")}},
        {"utf-8 in a string, C1 byte values among its bytes",
         {read("\033]0;" + body + "\320\234\342\200\233\302\240\007x")},
         {key("x")}},
        // A string whose end was lost ends at the next control byte, which
        // counts as itself: Enter always gets through.
        {"a control byte ends it", {read("\033_G" + body + "\rx")}, {enter, key("x")}},
    });
}

TEST(TerminalKeyDecoderTest, DropsMouseReportsInEveryEncoding) {
    expect_cases({
        // Button, column and row as raw bytes, each 32 more than its value.
        {"x10", {read("\033[M cc\033[M#cCx")}, {key("x")}},
        {"x10 beyond column 95", {read("\033[M \377\233x")}, {key("x")}},
        {"x10 in three reads", {read("\033[M"), read(" c"), read("cx")}, {key("x")}},
        {"x10 after an 8-bit csi", {read("\233M cc\302\233M ccx")}, {key("x")}},
        // 26 is a cell's number there, not Ctrl+Z, nor 3 Ctrl+C.
        {"x10 with control byte values", {read("\033[M\032\032\003\033[M \032\032x")}, {key("x")}},
        {"x10 with ctrl+z's byte in a later read",
         {read("\033[M "), read("\032\032x")},
         {key("x")}},
        {"urxvt", {read("\033[32;99;99M\033[35;1;1Mx")}, {key("x")}},
    });
}

TerminalInput mouse(int button, int column, int row, bool release = false,
                    bool double_click = false) {
    return TerminalInput(MouseReport{button, column, row, release, double_click});
}

TEST(TerminalKeyDecoderTest, TurnsAltUAndAltEIntoUndoAndRedoInEveryForm) {
    expect_cases({
        {"esc and the letter, either case",
         {read("\033u\033e\033U\033E")},
         {undo, redo, undo, redo}},
        {"csi u: alt, or alt and shift",
         {read("\033[117;3u\033[101;3u\033[117;4u\033[85;4u")},
         {undo, redo, undo, undo}},
        {"csi u with alternate keys and a press or repeat event",
         {read("\033[117:85;3:1u\033[101;3:2u")},
         {undo, redo}},
        {"csi u's release event does nothing", {read("\033[117;3:3ux")}, {key("x")}},
        {"modifyOtherKeys", {read("\033[27;3;117~\033[27;3;101~")}, {undo, redo}},
        {"split across reads", {read("\033[11", 0), read("7;3", 1), read("u", 2)}, {undo}},
        {"other modifiers or letters stay as they were",
         {read("\033[117;5u\033[117;7u\033[97;3u\033[27;5;117~\033[27;3;97~x")},
         {key("x")}},
        {"alt with the keys beside u and e stay keys",
         {read("\033i\033w")},
         {scan(0x17), scan(0x11)}},
        {"the letter with its eighth bit set, as xterm and mlterm send alt",
         {read("\303\265\303\245\303\225\303\205")},
         {undo, redo, undo, redo}},
    });
}

TEST(TerminalKeyDecoderTest, DecodesSgrMouseReports) {
    expect_cases({
        {"left press and release",
         {read("\033[<0;66;99M\033[<0;66;99mx")},
         {mouse(0, 66, 99), mouse(0, 66, 99, true), key("x")}},
        {"a drag: motion with the left button held",
         {read("\033[<0;1;2M\033[<32;2;2M\033[<32;3;4M\033[<0;3;4m")},
         {mouse(0, 1, 2), mouse(32, 2, 2), mouse(32, 3, 4), mouse(0, 3, 4, true)}},
        {"right press and release",
         {read("\033[<2;10;5M\033[<2;10;5m")},
         {mouse(2, 10, 5), mouse(2, 10, 5, true)}},
        {"shift, alt and ctrl are taken out",
         {read("\033[<4;1;1M\033[<24;1;1m\033[<50;7;8M")},
         {mouse(0, 1, 1), mouse(0, 1, 1, true), mouse(34, 7, 8)}},
        {"the wheel and the middle button come as they are",
         {read("\033[<64;300;200M\033[<1;5;5M")},
         {mouse(64, 300, 200), mouse(1, 5, 5)}},
        {"cut across reads, never typed",
         {read("\033[", 0), read("<0;1", 1), read("2;3", 2), read("4M", 3), read("x", 4)},
         {mouse(0, 12, 34), key("x")}},
        {"cut by the wait, its rest still a report",
         {read("\033[<0;12", 0), quiet(wait), read(";34Mx", 500)},
         {mouse(0, 12, 34), key("x")}},
        {"8-bit csi", {read("\233<0;5;6M\302\233<0;5;6m")}, {mouse(0, 5, 6), mouse(0, 5, 6, true)}},
        {"a second press on the same cell soon after is a double click",
         {read("\033[<0;9;9M\033[<0;9;9m", 0), read("\033[<0;9;9M\033[<0;9;9m", 200)},
         {mouse(0, 9, 9), mouse(0, 9, 9, true), mouse(0, 9, 9, false, true), mouse(0, 9, 9, true)}},
        {"a third press starts again",
         {read("\033[<0;9;9M", 0), read("\033[<0;9;9M", 100), read("\033[<0;9;9M", 200)},
         {mouse(0, 9, 9), mouse(0, 9, 9, false, true), mouse(0, 9, 9)}},
        {"no double click on another cell, or late",
         {read("\033[<0;9;9M", 0), read("\033[<0;10;9M", 100),
          read("\033[<0;10;9M", 100 + double_click_ms + 1)},
         {mouse(0, 9, 9), mouse(0, 10, 9), mouse(0, 10, 9)}},
    });
}

// Where the terminal reports pixels, a second press a few pixels off is
// still on the same spot; one a cell away is not.
TEST(TerminalKeyDecoderTest, ADoubleClickInPixelsMayBeAFewPixelsOff) {
    TerminalKeyDecoder decoder;
    decoder.set_double_click_reach(8, 16);
    std::vector<TerminalInput> inputs;
    run(decoder,
        {read("\033[<0;100;100M\033[<0;100;100m", 0), read("\033[<0;105;90M\033[<0;105;90m", 150),
         read("\033[<0;100;100M", 1000), read("\033[<0;109;100M", 1100)},
        inputs);
    EXPECT_EQ(inputs,
              (std::vector<TerminalInput>{mouse(0, 100, 100), mouse(0, 100, 100, true),
                                          mouse(0, 105, 90, false, true), mouse(0, 105, 90, true),
                                          mouse(0, 100, 100), mouse(0, 109, 100)}));
}

TEST(TerminalKeyDecoderTest, TypesNothingOfMalformedOrOversizedMouseReports) {
    const std::vector<std::pair<const char*, std::string>> swallowed = {
        {"two numbers", "\033[<0;10M"},
        {"four numbers", "\033[<0;1;2;3M"},
        {"no numbers", "\033[<M\033[<;;m"},
        {"cell 0", "\033[<0;0;5M\033[<0;5;0M"},
        {"a button past any", "\033[<256;1;1M"},
        {"numbers past any terminal", "\033[<0;100000;1M\033[<0;1;99999999999M"},
        {"other parameter bytes among the numbers", "\033[<0;1=;1M\033[<0;1?;1m"},
        {"oversized", "\033[<" + std::string(200, '1') + ";1;1M"},
        {"oversized with separators", "\033[<" + std::string(300, ';') + "M"},
        {"another final byte", "\033[<0;1;1R\033[<0;1;1~"},
    };
    for (const auto& [name, bytes] : swallowed) {
        EXPECT_EQ(decode({read(bytes + "x")}), std::vector<TerminalInput>{key("x")}) << name;
    }
}

TEST(TerminalKeyDecoderTest, SwallowsTheRestOfASequenceCutByTheWait) {
    // Only a lone ESC can be a key: once a sequence has begun, what comes
    // after the wait is its rest, swallowed to its end.
    expect_cases({
        {"device attributes", {read("\033[?62;4", 0), quiet(wait), read("cx", 500)}, {key("x")}},
        {"device attributes cut after ESC [",
         {read("\033[", 0), quiet(wait), read("?62;4cx", 500)},
         {key("x")}},
        {"a cursor report cut in its number",
         {read("\033[1", 0), quiet(wait), read("2;40Rx", 500)},
         {key("x")}},
        {"waits and flushes again while cut",
         {read("\033[?6", 0), quiet(wait), quiet(300), read("2;", 400), quiet(400 + wait),
          read("4cx", 900)},
         {key("x")}},
        {"a key's sequence cut gives the key",
         {read("\033[1;5", 0), quiet(wait), read("Cx", 500)},
         {right, key("x")}},
        {"an osc",
         {read("\033]11;rgb:00", 0), quiet(wait), read("00/0000/0000\007x", 500)},
         {key("x")}},
        {"a dcs", {read("\033P>", 0), quiet(wait), read("|term(1.2)\033\\x", 500)}, {key("x")}},
        {"an apc's terminator",
         {read("\033_Gi=31;OK\033", 0), quiet(wait), read("\\x", 500)},
         {key("x")}},
        {"an x10 mouse report", {read("\033[M ", 0), quiet(wait), read("ccx", 500)}, {key("x")}},
        {"an x10 mouse report cut after ESC [",
         {read("\033[", 0), quiet(wait), read("M ccx", 500)},
         {key("x")}},
        {"an 8-bit csi", {read("\233?62", 0), quiet(wait), read(";4cx", 500)}, {key("x")}},
        {"a control byte ends the rest and counts as itself",
         {read("\033[?6", 0), quiet(wait), read("\rx", 500)},
         {enter, key("x")}},
        {"esc ends the rest and is esc",
         {read("\033[?6", 0), quiet(wait), read("\033", 500), quiet(500 + wait), read("x", 900)},
         {esc, key("x")}},
        {"a lone esc, then a sequence later",
         {read("\033", 0), quiet(wait), read("\033[Ax", 500)},
         {esc, up, key("x")}},
    });
}

// The answers to the program's own questions at start-up, when they come
// after it stopped waiting for them: however late, in however many pieces,
// none of their bytes is a key, not even their first ESC.
TEST(TerminalKeyDecoderTest, NeverTypesLateAnswersToItsOwnQuestions) {
    const std::uint64_t due = answer_wait_ms;
    const std::string kitty = "\033_Gi=31;OK\033\\";
    const std::string cell = "\033[6;20;10t";
    const std::string pixels = "\033[?1016;2$y";
    const std::string largest = "\033[?2;0;1000;1000S";
    const std::string attributes = "\033[?62;4;22c";
    // Every answer cut after each of its bytes, the pieces far apart.
    std::vector<Step> bytewise;
    std::uint64_t at = 400;
    for (const char c : kitty + cell + pixels + attributes) {
        bytewise.push_back(read(std::string(1, c), at));
        bytewise.push_back(quiet(at + wait));
        at += 2 * wait;
    }
    bytewise.push_back(read("x", at));
    ASSERT_LT(at, due);
    expect_cases(
        {
            {"every byte a piece of its own", bytewise, {key("x")}},
            {"cut after their ESC",
             {read("\033", 400), quiet(400 + wait), quiet(1000),
              read(kitty.substr(1) + "\033", 1500), quiet(1500 + wait),
              read(attributes.substr(1) + "x", 2500)},
             {key("x")}},
            {"8-bit, cut after the introducer",
             {read("\233", 400), quiet(400 + wait), read("?62;4c", 1000), read("x", 1000)},
             {key("x")}},
            {"keys typed among them",
             {read("\033[A", 300), read("\033", 400), quiet(400 + wait),
              read(cell.substr(1) + "s", 900), read("\033", 900), quiet(900 + wait),
              read(largest.substr(1) + "\033", 1200), quiet(1200 + wait),
              read(attributes.substr(1) + "\r", 1500)},
             {up, key("s"), enter}},
            // Once the last answer has come, Esc counts after the short wait.
            {"esc after the answers",
             {read(attributes, 500), read("\033", 600), quiet(600 + wait)},
             {esc}},
            {"esc before the answers, told by the answer's ESC",
             {read("\033", 200), quiet(200 + wait), read(attributes + "x", 700)},
             {esc, key("x")}},
            // A terminal that never answers holds a lone Esc until the
            // answers are given up.
            {"esc while no answer comes",
             {read("\033", 200), quiet(200 + wait), quiet(due - 1), quiet(due)},
             {esc}},
            {"the answers given up", {read("\033", due), quiet(due + wait)}, {esc}},
        },
        0);
    TerminalKeyDecoder decoder;
    decoder.expect_answers(0);
    std::vector<TerminalInput> inputs;
    run(decoder, {read("\033", 400)}, inputs);
    EXPECT_EQ(decoder.wait_ms(400), static_cast<int>(due - 400));
    EXPECT_EQ(decoder.wait_ms(0), static_cast<int>(due));
    run(decoder, {read("[?62c\033", 800)}, inputs);
    EXPECT_EQ(decoder.wait_ms(800), static_cast<int>(wait));
}

TEST(TerminalKeyDecoderTest, NeverTypesEightBitControls) {
    expect_cases({
        {"8-bit csi", {read("\233?62;4c\233>1;4000;29c\23312;40Rx")}, {key("x")}},
        {"8-bit csi keys", {read("\233A\2335~x")}, {up, scan(0x49), key("x")}},
        {"8-bit ss3 keys", {read("\217A\217Px")}, {up, scan(0x3B), key("x")}},
        {"8-bit osc ended by st or bel", {read("\2350;cc\234\2350;cc\007x")}, {key("x")}},
        {"8-bit dcs and apc", {read("\2201$r0m\234\237Gi=31;OK\234x")}, {key("x")}},
        {"7-bit start, 8-bit end", {read("\033]0;cc\234\033_Gcc\234x")}, {key("x")}},
        {"sos and pm strings", {read("\230cc\234\236cc\234x")}, {key("x")}},
        {"utf-8 encoded csi", {read("\302\233?62;4cx")}, {key("x")}},
        {"utf-8 encoded osc and st", {read("\302\2350;cc\302\234x")}, {key("x")}},
        {"the other C1 controls are dropped", {read("\200\205\210\216\231\234\232x")}, {key("x")}},
        {"C1 byte values inside utf-8 characters are no controls",
         {read("\342\200\233c\320\235d\360\237\230\200e")},
         {key("c"), key("d"), key("e")}},
        {"a C1 control ends a sequence and begins the next",
         {read("\033[1;\233?62;4c\033_Gcc\233?1cx")},
         {key("x")}},
        {"esc, then an 8-bit csi: the esc is esc", {read("\033\233?62;4cx")}, {esc, key("x")}},
        {"8-bit csi cut by the wait",
         {read("\233", 0), quiet(wait), read("?62;4cx", 500)},
         {key("x")}},
    });
}

// What the decoder and the start-up questions' answers both read.
TEST(TerminalCsiParametersTest, ReadsMarkersNumbersSubParametersAndIntermediates) {
    struct ParameterCase {
        const char* bytes;
        char marker;
        const char* intermediates;
        std::vector<int> numbers;
        std::vector<int> subs;
    };
    const std::vector<ParameterCase> cases = {
        {"", 0, "", {0}, {-1}},
        {"1;5", 0, "", {1, 5}, {-1, -1}},
        {";5", 0, "", {0, 5}, {-1, -1}},
        {"117:85;3:1", 0, "", {117, 3}, {85, 1}},
        {"117;3:3", 0, "", {117, 3}, {-1, 3}},
        {"1;5:", 0, "", {1, 5}, {-1, 0}},
        {"<0;66;99", '<', "", {0, 66, 99}, {-1, -1, -1}},
        {"?1016;2$", '?', "$", {1016, 2}, {-1, -1}},
        {"2 ", 0, " ", {2}, {-1}},
        {"?2;0;1000;1000", '?', "", {2, 0, 1000, 1000}, {-1, -1, -1, -1}},
        {"99999", 0, "", {99999}, {-1}},
    };
    for (const ParameterCase& test : cases) {
        const auto parsed = parse_csi_parameters(test.bytes);
        ASSERT_TRUE(parsed.has_value()) << test.bytes;
        EXPECT_EQ(parsed->marker, test.marker) << test.bytes;
        EXPECT_EQ(parsed->intermediates, test.intermediates) << test.bytes;
        ASSERT_EQ(parsed->count, test.numbers.size()) << test.bytes;
        for (std::size_t i = 0; i < test.numbers.size(); ++i) {
            EXPECT_EQ((*parsed)[i], test.numbers[i]) << test.bytes << " field " << i;
            EXPECT_EQ(parsed->subs[i], test.subs[i]) << test.bytes << " field " << i;
        }
        EXPECT_EQ((*parsed)[test.numbers.size()], 0) << "past the last field of " << test.bytes;
    }
    for (const std::string& bad : std::vector<std::string>{
             "100000", "1;100000", "1:100000", "1=2", "1;2?", "$1", "1 2", std::string(16, ';')}) {
        EXPECT_FALSE(parse_csi_parameters(bad).has_value()) << bad;
    }
    EXPECT_TRUE(parse_csi_parameters(std::string(15, ';')).has_value());
}

// Each of the PC keys gives its own scan code from the sequence a terminal
// sends for it.
TEST(TerminalKeyDecoderTest, EveryPcKeyGivesItsScanCode) {
    const std::map<std::string_view, std::string> sequences = {
        {"Home", "\033[H"},  {"Up", "\033[A"},    {"PgUp", "\033[5~"}, {"Left", "\033[D"},
        {"Right", "\033[C"}, {"End", "\033[F"},   {"Down", "\033[B"},  {"PgDn", "\033[6~"},
        {"Ins", "\033[2~"},  {"Del", "\033[3~"},  {"F1", "\033OP"},    {"F2", "\033OQ"},
        {"F3", "\033OR"},    {"F4", "\033OS"},    {"F5", "\033[15~"},  {"F6", "\033[17~"},
        {"F7", "\033[18~"},  {"F8", "\033[19~"},  {"F9", "\033[20~"},  {"F10", "\033[21~"},
        {"F11", "\033[23~"}, {"F12", "\033[24~"},
    };
    ASSERT_EQ(sequences.size(), testing::pc_keys.size());
    for (const testing::PcKey& pc : testing::pc_keys) {
        const auto found = sequences.find(pc.name);
        ASSERT_NE(found, sequences.end()) << "no sequence for " << pc.name;
        // F3 reopens a kept drawing instead.
        EXPECT_EQ(
            decode({read(found->second)}),
            std::vector<TerminalInput>{pc.name == "F3" ? reopen : key(testing::pc_key_text(pc))})
            << pc.name;
    }
}

}  // namespace
}  // namespace linesketch
