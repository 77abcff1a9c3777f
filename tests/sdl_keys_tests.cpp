/*
 * Feeds hand-built SDL events to SdlEventTranslator and checks the exact list of WindowInput
 * values that comes out: key texts, host actions such as undo or press, and window requests such
 * as help or quit. Most tests go through translate(), which plays a sequence into a fresh
 * translator and returns what it collected. The pointer tests drive a translator themselves,
 * because it needs a PointerFrame before mouse positions can be mapped onto the picture. The last
 * test walks the shared testing::pc_keys table, so that table and the SDL key map here have to
 * change together.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/window/sdl_keys.h"
#include "support/pc_keys.h"
#include "support/sdl_events.h"

namespace linesketch {
namespace {

using testing::key_down;
using testing::key_up;
using testing::text_input;

using Kind = WindowInput::Kind;

// Wraps a key text as the input the translator gives for a typed key, so expected lists can hold
// key("s") beside host actions.
WindowInput key(KeyText text) {
    return {Kind::key, std::move(text)};
}

// Uses one translator for the whole sequence, because the meaning of an event can depend on those
// before it: after Ctrl+S has given "\x13", the text event "s" that follows must add nothing. A
// new translator per call keeps one case from affecting the next.
std::vector<WindowInput> translate(const std::vector<SDL_Event>& events) {
    SdlEventTranslator translator;
    std::vector<WindowInput> inputs;
    for (const SDL_Event& event : events) {
        // Each call adds to the same vector, and an ignored event leaves it as it was, so the
        // result shows order and omissions but not which event gave which input.
        translator.translate(event, inputs);
    }
    return inputs;
}

// One row of a table: the events played in order and the complete list of inputs they must give.
// An empty list means that everything is swallowed. The name is printed on failure, as it is the
// only thing that tells rows apart.
struct TranslationCase {
    const char* name;
    std::vector<SDL_Event> events;
    std::vector<WindowInput> inputs;
};

// Covers how key events and text events share the work. A plain letter comes from its text event,
// while Ctrl, Alt and the editing keys are answered at key down and their text is dropped. Ctrl+S
// gives 0x13 because S is the 19th letter. Keypad 4 gives the left arrow without Num Lock; with
// it, the key down gives nothing and the text event gives "4".
TEST(WindowSdlEventTranslatorTest, TurnsWindowEventsIntoPcKeyTexts) {
    // The argument is the scan code written as a character: 'K' is 0x4B, in the same numbering as
    // the hexadecimal codes further down, where Home is 0x47.
    const KeyText left = extended_key('K');
    // Undo and redo are expected as host actions, not key texts. Undo repeats while its key is
    // held, unlike help, reopen and the screenshot, whose repeated key downs give nothing.
    const WindowInput undo = HostAction{HostAction::Kind::undo};
    const WindowInput redo = HostAction{HostAction::Kind::redo};
    const std::vector<TranslationCase> cases = {
        // A printable key sends a key event and a text event: it counts once.
        {"letter", {key_down(SDLK_s), text_input("s"), key_up(SDLK_s)}, {key("s")}},
        {"shifted",
         {key_down(SDLK_LSHIFT, KMOD_LSHIFT), key_down(SDLK_s, KMOD_LSHIFT), text_input("S")},
         {key("S")}},
        {"space", {key_down(SDLK_SPACE), text_input(" ")}, {key(" ")}},
        {"layout character", {key_down(SDLK_2, KMOD_RALT), text_input("@")}, {key("@")}},
        {"not ascii", {text_input("\xc3\xa9")}, {}},
        {"escape enter backspace tab",
         {key_down(SDLK_ESCAPE), key_down(SDLK_RETURN), key_down(SDLK_KP_ENTER),
          key_down(SDLK_BACKSPACE), key_down(SDLK_TAB)},
         {key("\x1b"), key("\r"), key("\r"), key("\b"), key("\t")}},
        {"arrows",
         {key_down(SDLK_LEFT), key_down(SDLK_RIGHT), key_down(SDLK_UP), key_down(SDLK_DOWN)},
         {key(left), key(extended_key('M')), key(extended_key('H')), key(extended_key('P'))}},
        {"keypad arrows without num lock",
         {key_down(SDLK_KP_4), key_down(SDLK_KP_8), key_down(SDLK_KP_6), key_down(SDLK_KP_2)},
         {key(left), key(extended_key('H')), key(extended_key('M')), key(extended_key('P'))}},
        {"keypad digits with num lock",
         {key_down(SDLK_KP_4, KMOD_NUM), text_input("4")},
         {key("4")}},
        {"function and editing keys",
         {key_down(SDLK_F2), key_down(SDLK_F10), key_down(SDLK_HOME), key_down(SDLK_END),
          key_down(SDLK_PAGEUP), key_down(SDLK_PAGEDOWN), key_down(SDLK_INSERT),
          key_down(SDLK_DELETE)},
         {key(extended_key(0x3C)), key(extended_key(0x44)), key(extended_key(0x47)),
          key(extended_key(0x4F)), key(extended_key(0x49)), key(extended_key(0x51)),
          key(extended_key(0x52)), key(extended_key(0x53))}},
        {"control letters",
         {key_down(SDLK_LCTRL, KMOD_LCTRL), key_down(SDLK_s, KMOD_LCTRL), text_input("s"),
          key_down(SDLK_a, KMOD_LCTRL), key_down(SDLK_x, KMOD_LCTRL), key_up(SDLK_LCTRL),
          key_down(SDLK_s), text_input("s")},
         {key("\x13"), key("\x01"), key("\x18"), key("s")}},
        // Undo and redo never reach the editor as keys, nor type a letter.
        {"undo and redo on control",
         {key_down(SDLK_z, KMOD_LCTRL), text_input("z"), key_down(SDLK_y, KMOD_RCTRL),
          text_input("y"), key_down(SDLK_z, KMOD_LCTRL | KMOD_LSHIFT), text_input("Z"),
          key_down(SDLK_z, KMOD_LCTRL, 1)},
         {undo, redo, redo, undo}},
        {"undo and redo on alt",
         {key_down(SDLK_u, KMOD_LALT), text_input("u"), key_down(SDLK_e, KMOD_LALT),
          text_input("e")},
         {undo, redo}},
        // AltGr types what the layout puts there.
        {"right alt u and e", {key_down(SDLK_e, KMOD_RALT), text_input("e")}, {key("e")}},
        {"alt letters beside undo stay alt letters",
         {key_down(SDLK_i, KMOD_LALT), text_input("i")},
         {key(extended_key(0x17))}},
        {"help", {key_down(SDLK_F1), key_down(SDLK_F1, KMOD_NONE, 1)}, {{Kind::help, {}}}},
        // Held down, F3 opens one kept drawing, not one after another.
        {"reopen",
         {key_down(SDLK_F3), key_down(SDLK_F3, KMOD_NONE, 1)},
         {HostAction{HostAction::Kind::reopen}}},
        {"alt letters, digits and space",
         {key_down(SDLK_LALT, KMOD_LALT), key_down(SDLK_s, KMOD_LALT), text_input("s"),
          key_down(SDLK_c, KMOD_LALT), text_input("c"), key_down(SDLK_SPACE, KMOD_LALT),
          text_input(" "), key_down(SDLK_1, KMOD_LALT), key_down(SDLK_0, KMOD_LALT),
          key_up(SDLK_LALT), key_down(SDLK_s), text_input("s")},
         {key(extended_key(0x1F)), key(extended_key(0x2E)), key(extended_key(0x39)),
          key(extended_key(0x78)), key(extended_key(static_cast<char>(0x81))), key("s")}},
        {"alt arrows stay arrows", {key_down(SDLK_LEFT, KMOD_LALT)}, {key(left)}},
        {"modifiers alone",
         {key_down(SDLK_LSHIFT, KMOD_LSHIFT), key_down(SDLK_RCTRL, KMOD_RCTRL),
          key_down(SDLK_LALT, KMOD_LALT), key_down(SDLK_CAPSLOCK), key_down(SDLK_NUMLOCKCLEAR)},
         {}},
        {"key repeat repeats",
         {key_down(SDLK_LEFT), key_down(SDLK_LEFT, KMOD_NONE, 1)},
         {key(left), key(left)}},
        {"break",
         {key_down(SDLK_PAUSE, KMOD_LCTRL), key_down(SDLK_c, KMOD_RCTRL)},
         {{Kind::break_key, {}}, {Kind::break_key, {}}}},
        {"window keys",
         {key_down(SDLK_F12), key_down(SDLK_F12, KMOD_NONE, 1), key_down(SDLK_RETURN, KMOD_LALT)},
         {{Kind::screenshot, {}}, {Kind::toggle_fullscreen, {}}}},
    };
    for (const TranslationCase& translation : cases) {
        // Compares whole vectors, so an extra, missing or reordered input fails. EXPECT lets the
        // remaining rows run after a failure.
        EXPECT_EQ(translate(translation.events), translation.inputs) << translation.name;
    }
}

// Builds an expected pointer action at a picture pixel, not a window position. Taking int keeps
// the tables free of casts; the explicit casts are needed because braces reject narrowing a
// variable to 16 bits.
WindowInput pointer(HostAction::Kind kind, int x, int y) {
    return HostAction{kind, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
}

// The mouse at scale 2 with square pixels, the window 640 x 400: each
// picture pixel is 2 x 2 window pixels.
TEST(WindowSdlEventTranslatorTest, TheMouseBecomesThePointersActionsOnThePicture) {
    using testing::mouse_down;
    using testing::mouse_motion;
    using testing::mouse_up;
    using enum HostAction::Kind;
    // Both size pairs are equal here, so a mouse unit is one drawn pixel and only the scale of 2
    // applies: (321, 201) halves to (160, 100) with the remainder dropped. Positions outside are
    // clamped to the 320 x 200 picture, so (-30, 900) becomes (0, 199).
    const PointerFrame frame{frame_layout(640, 400, true), 640, 400, 640, 400};
    const std::vector<TranslationCase> cases = {
        {"click",
         {mouse_down(SDL_BUTTON_LEFT, 321, 201), mouse_up(SDL_BUTTON_LEFT, 321, 201)},
         {pointer(press, 160, 100), pointer(release, 160, 100)}},
        {"drag",
         {mouse_down(SDL_BUTTON_LEFT, 100, 100), mouse_motion(150, 120, SDL_BUTTON_LMASK),
          mouse_motion(200, 140, SDL_BUTTON_LMASK), mouse_up(SDL_BUTTON_LEFT, 200, 140)},
         {pointer(press, 50, 50), pointer(drag, 75, 60), pointer(drag, 100, 70),
          pointer(release, 100, 70)}},
        {"moving with no button held", {mouse_motion(150, 120, 0)}, {}},
        {"right click marks",
         {mouse_down(SDL_BUTTON_RIGHT, 40, 60), mouse_up(SDL_BUTTON_RIGHT, 40, 60)},
         {pointer(mark, 20, 30)}},
        {"double click marks on its second down",
         {mouse_down(SDL_BUTTON_LEFT, 40, 60), mouse_up(SDL_BUTTON_LEFT, 40, 60),
          mouse_down(SDL_BUTTON_LEFT, 40, 60, 2), mouse_up(SDL_BUTTON_LEFT, 40, 60)},
         {pointer(press, 20, 30), pointer(release, 20, 30), pointer(mark, 20, 30),
          pointer(release, 20, 30)}},
        {"middle button and dragging with it",
         {mouse_down(SDL_BUTTON_MIDDLE, 40, 60), mouse_motion(50, 60, SDL_BUTTON_MMASK),
          mouse_up(SDL_BUTTON_MIDDLE, 50, 60)},
         {}},
        // Dragged out of the window, the pointer stays on the picture's edge.
        {"past the window's edges",
         {mouse_motion(-30, 900, SDL_BUTTON_LMASK), mouse_motion(700, -5, SDL_BUTTON_LMASK)},
         {pointer(drag, 0, 199), pointer(drag, 319, 0)}},
    };
    for (const TranslationCase& test : cases) {
        // translate() cannot serve here, since it never sets a frame. A new translator per row
        // keeps a button or click in one row out of the next.
        SdlEventTranslator translator;
        // Has to come before the first mouse event, whose position is mapped through this frame.
        translator.set_pointer_frame(frame);
        std::vector<WindowInput> inputs;
        for (const SDL_Event& event : test.events) {
            translator.translate(event, inputs);
        }
        EXPECT_EQ(inputs, test.inputs) << test.name;
    }
}

// On a display of twice the density, the mouse counts half the pixels drawn.
TEST(WindowSdlEventTranslatorTest, TheMouseIsReadInTheWindowsPointsAndMappedInItsPixels) {
    SdlEventTranslator translator;
    // The first pair is the size in drawn pixels, the second the size in the units the mouse
    // reports. The point (320, 240) doubles to pixel (640, 480), the middle of the window, and so
    // maps to (160, 100), the middle of the picture. Without the doubling it would land above and
    // to the left.
    translator.set_pointer_frame({frame_layout(1280, 960, false), 1280, 960, 640, 480});
    std::vector<WindowInput> inputs;
    translator.translate(testing::mouse_down(SDL_BUTTON_LEFT, 320, 240), inputs);
    EXPECT_EQ(inputs, std::vector<WindowInput>{pointer(HostAction::Kind::press, 160, 100)});
}

TEST(WindowSdlEventTranslatorTest, ClosingTheWindowQuits) {
    // The extra parentheses are required: the macro would otherwise split its arguments at the
    // comma inside the braces.
    EXPECT_EQ(translate({testing::quit_event()}), (std::vector<WindowInput>{{Kind::quit, {}}}));
}

// Each of the PC keys the window reads gives its own scan code; F12 is the
// window's own screenshot key, F1 its help and F3 its reopen.
TEST(WindowSdlEventTranslatorTest, EveryPcKeyGivesItsScanCode) {
    // Pairs the names used in testing::pc_keys with SDL key codes. F1, F3 and F12 are left out
    // because they give no key text and are checked separately in the loop.
    const std::map<std::string_view, SDL_Keycode> keys = {
        {"Home", SDLK_HOME},   {"Up", SDLK_UP},      {"PgUp", SDLK_PAGEUP}, {"Left", SDLK_LEFT},
        {"Right", SDLK_RIGHT}, {"End", SDLK_END},    {"Down", SDLK_DOWN},   {"PgDn", SDLK_PAGEDOWN},
        {"Ins", SDLK_INSERT},  {"Del", SDLK_DELETE}, {"F2", SDLK_F2},       {"F4", SDLK_F4},
        {"F5", SDLK_F5},       {"F6", SDLK_F6},      {"F7", SDLK_F7},       {"F8", SDLK_F8},
        {"F9", SDLK_F9},       {"F10", SDLK_F10},    {"F11", SDLK_F11},
    };
    for (const testing::PcKey& pc : testing::pc_keys) {
        if (pc.name == "F12") {
            const std::vector<WindowInput> screenshot = {{Kind::screenshot, {}}};
            EXPECT_EQ(translate({key_down(SDLK_F12)}), screenshot);
            continue;
        }
        if (pc.name == "F1") {
            const std::vector<WindowInput> help = {{Kind::help, {}}};
            EXPECT_EQ(translate({key_down(SDLK_F1)}), help);
            continue;
        }
        if (pc.name == "F3") {
            const std::vector<WindowInput> reopen = {HostAction{HostAction::Kind::reopen}};
            EXPECT_EQ(translate({key_down(SDLK_F3)}), reopen);
            continue;
        }
        const auto found = keys.find(pc.name);
        // ASSERT rather than EXPECT, because found is dereferenced next and must not be the end
        // iterator. A key added to pc_keys but not to this map stops the test here.
        ASSERT_NE(found, keys.end()) << "no key for " << pc.name;
        EXPECT_EQ(translate({key_down(found->second)}),
                  std::vector<WindowInput>{key(testing::pc_key_text(pc))})
            << pc.name;
    }
    // Checks the other direction: the 19 mapped keys plus the three handled apart must account for
    // the whole table of 22, so a map entry that the loop never looked up does not go unnoticed.
    EXPECT_EQ(keys.size() + 3, testing::pc_keys.size());
}

}  // namespace
}  // namespace linesketch
