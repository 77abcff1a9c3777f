// Sends random SDL events (keys with any modifiers and repeats, text of any
// bytes, the mouse's buttons and moves anywhere in and out of any window, a
// close) through the window's translator, with the picture laid out in
// random windows of any density, and holds what comes out to the window's
// rules: only PC keys for the editor, printable characters from text events
// alone and never while Ctrl or left Alt is held, the pointer always on the
// picture, each press counted once. Anything else aborts.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "hosts/window/frame_layout.h"
#include "hosts/window/sdl_keys.h"
#include "support/pc_keys.h"

namespace {

using linesketch::HostAction;
using linesketch::PointerFrame;
using linesketch::SdlEventTranslator;
using linesketch::WindowInput;
using linesketch::fuzzing::Choices;
using linesketch::fuzzing::fail;
using Kind = WindowInput::Kind;

// The PC keys by SDL's names, in the order of pc_keys.
constexpr std::array<SDL_Keycode, 22> pc_keycodes = {
    SDLK_HOME, SDLK_UP,       SDLK_PAGEUP, SDLK_LEFT,   SDLK_RIGHT, SDLK_END,
    SDLK_DOWN, SDLK_PAGEDOWN, SDLK_INSERT, SDLK_DELETE, SDLK_F1,    SDLK_F2,
    SDLK_F3,   SDLK_F4,       SDLK_F5,     SDLK_F6,     SDLK_F7,    SDLK_F8,
    SDLK_F9,   SDLK_F10,      SDLK_F11,    SDLK_F12,
};

// Letters and keys that key_down has rules for, such as C, Z, Y, U, E, Enter and Pause, among
// keypad keys, modifiers and others that must not be mistaken for them.
constexpr std::array<SDL_Keycode, 32> other_keycodes = {
    SDLK_a,      SDLK_c,           SDLK_e,      SDLK_s,      SDLK_u,        SDLK_y,
    SDLK_z,      SDLK_q,           SDLK_0,      SDLK_1,      SDLK_9,        SDLK_MINUS,
    SDLK_EQUALS, SDLK_SPACE,       SDLK_ESCAPE, SDLK_RETURN, SDLK_KP_ENTER, SDLK_BACKSPACE,
    SDLK_TAB,    SDLK_PAUSE,       SDLK_KP_0,   SDLK_KP_2,   SDLK_KP_7,     SDLK_KP_PERIOD,
    SDLK_KP_5,   SDLK_LSHIFT,      SDLK_LCTRL,  SDLK_RALT,   SDLK_CAPSLOCK, SDLK_SLASH,
    SDLK_F13,    SDLK_PRINTSCREEN,
};

// Both bounds are whole rounds of the tables, so each key in a table is equally likely: 88 is 4
// times 22, and the next 160 picks are 5 times 32. Pick 23 gives the second PC key, Up. A table
// that changes size needs its bound looked at again.
SDL_Keycode keycode(Choices& choices) {
    const unsigned pick = choices.byte();
    if (pick < 88) {
        return pc_keycodes[pick % pc_keycodes.size()];
    }
    if (pick < 248) {
        return other_keycodes[pick % other_keycodes.size()];
    }
    if (pick < 252) {
        // SDL numbers its character keys by their ASCII codes, so low codes reach the ones the
        // tables leave out.
        return static_cast<SDL_Keycode>(choices.below(128));
    }
    return choices.any_int();
}

// A window: its drawn pixels and, on a dense display, fewer points.
PointerFrame pointer_frame(Choices& choices) {
    PointerFrame frame;
    frame.output_width = static_cast<int>(choices.upto(8000));
    frame.output_height = static_cast<int>(choices.upto(5000));
    // An output 2560 pixels wide at density 2 makes a window of 1280 points. The division rounds
    // down, so an output of 2 pixels at density 3 gives a window of 0 points, which the pointer's
    // arithmetic has to bear.
    const int density = 1 + static_cast<int>(choices.below(3));
    frame.window_width = frame.output_width / density;
    frame.window_height = frame.output_height / density;
    // The layout is worked out in drawn pixels, while the mouse reports points; the frame carries
    // both sizes so that one can be turned into the other.
    frame.layout =
        linesketch::frame_layout(frame.output_width, frame.output_height, choices.flip());
    return frame;
}

// In or around the window; a mouse or a touch never reports a point
// millions of pixels away.
int coordinate(Choices& choices) {
    if (choices.flip()) {
        // Reaches from 500 left of or above the window to 8500, past the edge of the widest one,
        // so points just outside come up often.
        return static_cast<int>(choices.upto(9000)) - 500;
    }
    // The remainder keeps its sign, so the value lies within 16777215 either side of 0.
    return choices.any_int() % (1 << 24);
}

// The one key text of a key for the editor: Esc, Enter, Backspace, Tab, a
// Ctrl letter's control code, or NUL and a scan code. Printable characters
// come from text events only.
bool is_key_event_text(const std::string& key) {
    // Backspace (8), Tab (9) and Enter (13) fall among the control codes 1 to 26, so only Esc (27)
    // needs a test of its own. An empty text, or one longer than two bytes, is no key.
    if (key.size() == 1) {
        const auto c = static_cast<unsigned char>(key[0]);
        return (c >= 1 && c <= 26) || c == 27;
    }
    return key.size() == 2 && key[0] == '\0' && key[1] != '\0';
}

// Runs the translator beside a small model of its own: the frame last set and whether text is
// barred. Each event goes through the translator first, and what comes out is then held against
// the rule for its type. A frame must be set before the first event, as pointer() measures against
// it.
class Checker {
  public:
    void frame(const PointerFrame& frame) {
        // The translator and the checker must hold the same frame, or pointer() would expect
        // another pixel than the translator gives.
        translator_.set_pointer_frame(frame);
        frame_ = frame;
    }

    void event(const SDL_Event& event) {
        // A fresh list for each event, so it holds what this event alone gave.
        std::vector<WindowInput> inputs;
        translator_.translate(event, inputs);
        switch (event.type) {
            case SDL_KEYDOWN:
                key_down(event.key, inputs);
                break;
            case SDL_KEYUP:
                if (!inputs.empty()) {
                    fail("a key's release gives something");
                }
                // Follows the modifiers still held at the release: once Ctrl is up and no left Alt
                // is down, text counts again.
                no_text_ = (event.key.keysym.mod & (KMOD_CTRL | KMOD_LALT)) != 0;
                break;
            case SDL_TEXTINPUT:
                text(event.text.text, inputs);
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (event.button.button == SDL_BUTTON_LEFT) {
                    // Just the second click of a double click marks; any other count, 0 and 3
                    // among them, is a plain press.
                    pointer(
                        inputs,
                        event.button.clicks == 2 ? HostAction::Kind::mark : HostAction::Kind::press,
                        event.button.x, event.button.y);
                } else if (event.button.button == SDL_BUTTON_RIGHT) {
                    pointer(inputs, HostAction::Kind::mark, event.button.x, event.button.y);
                } else if (!inputs.empty()) {
                    fail("a button other than the left and the right gives something");
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (event.button.button == SDL_BUTTON_LEFT) {
                    pointer(inputs, HostAction::Kind::release, event.button.x, event.button.y);
                } else if (!inputs.empty()) {
                    fail("a release of a button other than the left gives something");
                }
                break;
            case SDL_MOUSEMOTION:
                // The state is a mask of held buttons, so the left one is tested by its bit,
                // whatever else is down. No press need have come before: the mask alone makes the
                // move a drag.
                if ((event.motion.state & SDL_BUTTON_LMASK) != 0) {
                    pointer(inputs, HostAction::Kind::drag, event.motion.x, event.motion.y);
                } else if (!inputs.empty()) {
                    fail("a move without the left button held gives something");
                }
                break;
            case SDL_QUIT:
                if (inputs != std::vector<WindowInput>{{Kind::quit, {}}}) {
                    fail("closing the window does not quit, once");
                }
                break;
            default:
                if (!inputs.empty()) {
                    fail("an event the window does not read gives something");
                }
                break;
        }
    }

  private:
    void pointer(const std::vector<WindowInput>& inputs, HostAction::Kind kind, int x,
                 int y) const {
        if (inputs.size() != 1 || inputs[0].kind != Kind::action || inputs[0].action.kind != kind) {
            fail("a mouse event gives other than its one action");
        }
        const HostAction& action = inputs[0].action;
        // The picture is 320 by 200, and a point outside the window must still be brought onto it.
        // This test does not lean on pointer_on_picture, so it would also catch a wrong answer
        // from that function.
        if (action.x < 0 || action.x > 319 || action.y < 0 || action.y > 199) {
            fail("the pointer off the picture");
        }
        const auto at = linesketch::pointer_on_picture(frame_, x, y);
        if (action.x != at.x || action.y != at.y) {
            fail("the pointer elsewhere than the pixel under it");
        }
    }

    // Builds the list of keys the text should give and compares it whole, so a missing, doubled or
    // misplaced character fails. While text is barred the list stays empty.
    void text(const char* typed, const std::vector<WindowInput>& inputs) const {
        std::vector<WindowInput> want;
        if (!no_text_) {
            for (const char* c = typed; *c != '\0'; ++c) {
                // Bytes of 128 and up fail whether char is signed (below 32) or not (above 126).
                // So "a", a two-byte UTF-8 letter and "~" give two keys.
                if (*c >= 32 && *c <= 126) {
                    want.push_back({Kind::key, linesketch::char_key(*c)});
                }
            }
        }
        if (inputs != want) {
            fail(no_text_ ? "text typed while Ctrl or left Alt is held"
                          : "text other than its printable characters, each once");
        }
    }

    // The rules are tried in order of precedence: break, the window's own keys, F3, undo and redo,
    // then keys for the editor. A key settled by one rule returns, so the later ones may take it
    // that the earlier did not apply.
    void key_down(const SDL_KeyboardEvent& key, const std::vector<WindowInput>& inputs) {
        const auto mod = key.keysym.mod;
        const bool ctrl = (mod & KMOD_CTRL) != 0;
        const bool alt = (mod & KMOD_ALT) != 0;
        const bool left_alt = (mod & KMOD_LALT) != 0;
        const SDL_Keycode sym = key.keysym.sym;
        // Set ahead of every return, since the next text event is judged by it even after a break.
        // Right Alt is left out, as it types characters on many layouts.
        no_text_ = ctrl || left_alt;
        if (inputs.size() > 1) {
            fail("one key press gives more than one input");
        }
        // Ctrl+Pause breaks with or without Alt, Ctrl+C only without it. Repeats are not told
        // apart, so a held key must break each time.
        const bool breaks = ctrl && (sym == SDLK_PAUSE || (sym == SDLK_c && !alt));
        const bool gives_break = !inputs.empty() && inputs[0].kind == Kind::break_key;
        if (breaks != gives_break) {
            fail("a break that is not Ctrl+Pause or Ctrl+C, or one of them no break");
        }
        if (breaks) {
            return;
        }
        // The window's own keys, each once however long it is held.
        const bool enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
        // Checks both ways: the kind must come from the first press of its key, and must not come
        // from a repeat or from another key. It returns whether this is the key, not whether
        // something was given, so a repeat ends the checks as well.
        const auto own = [&](bool is_it, Kind kind) {
            const bool gives = !inputs.empty() && inputs[0].kind == kind;
            if (gives != (is_it && key.repeat == 0)) {
                fail("the window's own key given otherwise than once for its first press");
            }
            return is_it;
        };
        // For a key that is none of these, all three calls run and show that none of the three
        // kinds came out. Enter without Alt goes on to the editor's rules below.
        if (own(enter && alt, Kind::toggle_fullscreen) || own(sym == SDLK_F12, Kind::screenshot) ||
            own(sym == SDLK_F1, Kind::help)) {
            return;
        }
        // F3 reopens a kept drawing, once however long it is held.
        if (sym == SDLK_F3) {
            const bool gives =
                inputs == std::vector<WindowInput>{HostAction{HostAction::Kind::reopen}};
            // A repeat must give nothing at all, not merely no reopen.
            if (gives != (key.repeat == 0) || (!gives && !inputs.empty())) {
                fail("F3 gives other than a reopen once for its first press");
            }
            return;
        }
        if (!inputs.empty() && inputs[0].kind == Kind::action) {
            // Either Ctrl will do, but for the Alt pair it must be the left one. Only actions that
            // did come out are judged here; a shortcut that gives none is not refused.
            const bool ctrl_shortcut = ctrl && !alt && (sym == SDLK_z || sym == SDLK_y);
            const bool alt_shortcut = left_alt && !ctrl && (sym == SDLK_u || sym == SDLK_e);
            const auto kind = inputs[0].action.kind;
            if ((!ctrl_shortcut && !alt_shortcut) ||
                (kind != HostAction::Kind::undo && kind != HostAction::Kind::redo)) {
                fail("undo or redo from a key that is neither Ctrl+Z, Ctrl+Y, Alt+U nor Alt+E");
            }
            return;
        }
        // Whatever is left must be a key for the editor. A printable character fails here, because
        // it would be typed twice if the text event gave it too.
        if (!inputs.empty() && (inputs[0].kind != Kind::key || !is_key_event_text(inputs[0].key))) {
            fail("a key press gives what is no key of the PC keyboard");
        }
        // The PC keys, as the keyboard names them, whatever Shift and the
        // locks say; the arrows and the others with or without NumLock.
        if (!ctrl && !alt) {
            // One index serves both tables, so pc_keycodes must stay in the order of pc_keys. F1,
            // F3 and F12 have returned above and never get this far.
            for (std::size_t i = 0; i < pc_keycodes.size(); ++i) {
                if (pc_keycodes[i] == sym &&
                    inputs != std::vector<WindowInput>{
                                  {Kind::key, pc_key_text(linesketch::testing::pc_keys[i])}}) {
                    fail("a PC key without Ctrl or Alt gives other than its scan code");
                }
            }
        }
        // Right Alt types characters on many layouts: the text says which.
        if (alt && !left_alt && !ctrl && sym >= SDLK_a && sym <= SDLK_z && !inputs.empty()) {
            fail("right Alt with a letter gives a key");
        }
    }

    // Kept for the whole run, so that whatever it carries from one event to the next is tried as
    // well.
    SdlEventTranslator translator_;
    PointerFrame frame_;
    // Follows the latest key event, press or release; mouse events leave it alone. It starts
    // false, so text before any key counts.
    bool no_text_ = false;
};

SDL_Event random_event(Choices& choices) {
    SDL_Event event{};
    // Of ten picks, three are keys, one text, two buttons, two moves, one a close and one
    // something else.
    switch (choices.below(10)) {
        case 0:
        case 1:
        case 2:
            event.type = choices.below(4) == 0 ? SDL_KEYUP : SDL_KEYDOWN;
            event.key.keysym.sym = keycode(choices);
            // Any mix of the modifier bits, with ones no keyboard would send together, as the
            // rules must hold for them all.
            event.key.keysym.mod = static_cast<Uint16>(choices.upto(0xFFFF));
            event.key.repeat = static_cast<Uint8>(choices.below(4) == 0 ? 1 : 0);
            break;
        case 3: {
            event.type = SDL_TEXTINPUT;
            // One byte less than the buffer leaves room for the NUL that ends the text.
            const std::string typed = choices.text(sizeof event.text.text - 1);
            typed.copy(event.text.text, typed.size());
            break;
        }
        case 4:
        case 5:
            event.type = choices.flip() ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            // Buttons 1 to 5 are the left, middle and right ones and the two extra ones, so those
            // that must give nothing come up as well.
            event.button.button = static_cast<Uint8>(1 + choices.below(5));
            event.button.clicks = static_cast<Uint8>(choices.below(4));
            event.button.x = coordinate(choices);
            event.button.y = coordinate(choices);
            break;
        case 6:
        case 7:
            event.type = SDL_MOUSEMOTION;
            event.motion.state = choices.byte();
            event.motion.x = coordinate(choices);
            event.motion.y = coordinate(choices);
            break;
        case 8:
            event.type = SDL_QUIT;
            break;
        default:
            // Both arms are cast because an SDL constant and an int would not make a Uint32 by
            // themselves. A random type may happen to be one the checker knows, and is then held
            // to that rule.
            event.type = choices.flip() ? static_cast<Uint32>(SDL_WINDOWEVENT)
                                        : static_cast<Uint32>(choices.any_int());
            break;
    }
    return event;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Choices choices(data, size);
    // Made anew for each input, so that an input gives the same result whatever ran before it.
    Checker checker;
    checker.frame(pointer_frame(choices));
    // The bound keeps a long input from running on; a short one ends when its choices are used up.
    for (int i = 0; i < 1000 && !choices.done(); ++i) {
        // Now and then the window is resized or moved to another display.
        if (choices.below(32) == 0) {
            // The change falls between two events, so a drag may begin in one layout and go on in
            // another.
            checker.frame(pointer_frame(choices));
        }
        checker.event(random_event(choices));
    }
    return 0;
}
