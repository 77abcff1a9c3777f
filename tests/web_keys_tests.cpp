/*
 * Checks the web page's key translation and its help text against tables of expected results. The
 * key tests pass a keydown event to translate_browser_key and compare the PageKey that comes back:
 * text for the editor, undo, redo, a break, or a default value for what stays with the browser.
 * The help tests split the text of page_help_text into fields and hold it against the shared key
 * help tables, then check the input mask that page_help_inputs gives for a row's keys. The tests
 * share no mutable state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "help/key_help.h"
#include "hosts/web/page_help.h"
#include "hosts/web/web_keys.h"
#include "support/pc_keys.h"

namespace linesketch {
namespace {

using Kind = PageKey::Kind;

PageKey key(KeyText text) {
    return {Kind::key, std::move(text)};
}

// A default PageKey is the expected result for an event the page leaves to the browser.
const PageKey browser{};
const PageKey undo{Kind::undo, {}};
const PageKey redo{Kind::redo, {}};

struct PageKeyCase {
    const char* name;
    // The fields are the key, its code, then the flags for Ctrl, Alt, Meta and Shift in that
    // order; a case leaves out the trailing flags it does not need.
    BrowserKey event;
    PageKey expected;
};

TEST(WebKeysTest, TurnsKeydownEventsIntoPcKeyTexts) {
    // Rows that differ in one field show which input decides. With Alt, KeyS gives scan code 0x1F
    // whatever character is reported. With Ctrl, the letter z means undo even at KeyY, and the
    // place KeyZ counts only when the character is not a Latin letter. Ctrl+S gives 0x13, which is
    // the low five bits of 's' (0x73).
    const std::vector<PageKeyCase> cases = {
        {"letter", {"s", "KeyS"}, key("s")},
        {"shifted letter", {"S", "KeyS"}, key("S")},
        {"space", {" ", "Space"}, key(" ")},
        {"punctuation", {"#", "Digit3"}, key("#")},
        // The layout's character, not the key's place.
        {"layout letter", {"z", "KeyY"}, key("z")},
        {"AltGr reported as Ctrl+Alt", {"@", "KeyQ", true, true}, key("@")},
        {"not ascii", {"\xc3\xa9", "Digit2"}, browser},
        {"escape", {"Escape", "Escape"}, key("\x1b")},
        {"enter", {"Enter", "Enter"}, key("\r")},
        {"keypad enter", {"Enter", "NumpadEnter"}, key("\r")},
        {"backspace", {"Backspace", "Backspace"}, key("\b")},
        {"tab", {"Tab", "Tab"}, key("\t")},
        {"shift tab leaves for the page's buttons",
         {"Tab", "Tab", false, false, false, true},
         browser},
        {"shifted arrow",
         {"ArrowUp", "ArrowUp", false, false, false, true},
         key(extended_key('H'))},
        {"left", {"ArrowLeft", "ArrowLeft"}, key(extended_key('K'))},
        {"right", {"ArrowRight", "ArrowRight"}, key(extended_key('M'))},
        {"up", {"ArrowUp", "ArrowUp"}, key(extended_key('H'))},
        {"down", {"ArrowDown", "ArrowDown"}, key(extended_key('P'))},
        {"keypad arrow without num lock", {"ArrowLeft", "Numpad4"}, key(extended_key('K'))},
        {"keypad digit with num lock", {"4", "Numpad4"}, key("4")},
        {"home", {"Home", "Home"}, key(extended_key(0x47))},
        {"page down", {"PageDown", "PageDown"}, key(extended_key(0x51))},
        {"delete", {"Delete", "Delete"}, key(extended_key(0x53))},
        {"alt letter by its place", {"s", "KeyS", false, true}, key(extended_key(0x1F))},
        {"alt letter on a mac types another character",
         {"\xc3\x9f", "KeyS", false, true},
         key(extended_key(0x1F))},
        {"alt digit", {"1", "Digit1", false, true}, key(extended_key(0x78))},
        {"alt space", {" ", "Space", false, true}, key(extended_key(0x39))},
        {"alt arrow", {"ArrowLeft", "ArrowLeft", false, true}, browser},
        {"ctrl pause", {"Cancel", "Pause", true}, {Kind::break_key, {}}},
        {"ctrl z is undo", {"z", "KeyZ", true}, undo},
        {"ctrl z by the layout's letter", {"z", "KeyY", true}, undo},
        {"ctrl z by its place where the layout types no latin letter",
         {"\xd1\x8f", "KeyZ", true},
         undo},
        {"ctrl y is redo", {"y", "KeyY", true}, redo},
        {"ctrl shift z is redo", {"Z", "KeyZ", true, false, false, true}, redo},
        {"ctrl shift y stays the browser's", {"Y", "KeyY", true, false, false, true}, browser},
        {"alt u is undo", {"u", "KeyU", false, true}, undo},
        {"alt e is redo", {"e", "KeyE", false, true}, redo},
        {"alt e on a mac types an accent", {"Dead", "KeyE", false, true}, redo},
        {"altgr z types", {"z", "KeyZ", true, true}, key("z")},
        {"meta z stays the browser's", {"z", "KeyZ", false, false, true}, browser},
        {"z alone", {"z", "KeyZ"}, key("z")},
        {"pause alone", {"Pause", "Pause"}, browser},
        {"ctrl c is copy", {"c", "KeyC", true}, browser},
        {"ctrl s is its control code, not the browser's save", {"s", "KeyS", true}, key("\x13")},
        {"ctrl a stays the browser's", {"a", "KeyA", true}, browser},
        {"meta letter", {"r", "KeyR", false, false, true}, browser},
        {"function key", {"F5", "F5"}, browser},
        {"F12", {"F12", "F12"}, browser},
        {"modifier alone", {"Shift", "ShiftLeft"}, browser},
        {"dead key", {"Dead", "BracketLeft"}, browser},
    };
    for (const PageKeyCase& c : cases) {
        // The case's name is printed on failure, and the loop goes on, so one run reports each
        // wrong row.
        EXPECT_EQ(translate_browser_key(c.event), c.expected) << c.name;
    }
}

// Each of the PC keys the page reads gives its own scan code; the function
// keys stay the browser's.
TEST(WebKeysTest, EveryPcKeyGivesItsScanCode) {
    // The map's keys must match the names in testing::pc_keys, since the loop below looks events
    // up by that name.
    const std::map<std::string_view, BrowserKey> events = {
        {"Home", {"Home", "Home"}},
        {"Up", {"ArrowUp", "ArrowUp"}},
        {"PgUp", {"PageUp", "PageUp"}},
        {"Left", {"ArrowLeft", "ArrowLeft"}},
        {"Right", {"ArrowRight", "ArrowRight"}},
        {"End", {"End", "End"}},
        {"Down", {"ArrowDown", "ArrowDown"}},
        {"PgDn", {"PageDown", "PageDown"}},
        {"Ins", {"Insert", "Insert"}},
        {"Del", {"Delete", "Delete"}},
    };
    int checked = 0;
    for (const testing::PcKey& pc : testing::pc_keys) {
        if (const auto found = events.find(pc.name); found != events.end()) {
            EXPECT_EQ(translate_browser_key(found->second), key(testing::pc_key_text(pc)))
                << pc.name;
            ++checked;
        } else {
            // Only a name starting with F may lack an event above; another PC key without one
            // stops the test here.
            ASSERT_TRUE(pc.name.starts_with("F")) << "no keydown for " << pc.name;
            const std::string name(pc.name);
            // A function key's event carries the same string as key and as code, so the name
            // serves for both.
            EXPECT_EQ(translate_browser_key({name, name}), browser) << pc.name;
        }
    }
    // Catches an event above whose name no entry of pc_keys has, which the loop alone would pass
    // over.
    EXPECT_EQ(checked, static_cast<int>(events.size()));
}

// The page's help, which its script shows beside the picture and on F1, is
// the table every host's help is: each row, in order, and no other.
TEST(WebPageHelpTest, ThePagesHelpIsTheTablesRows) {
    std::vector<std::string> expected;
    // Group 0 is the editor's rows and group 1 the page's own, matching the first field of each
    // line of the help text.
    int group = 0;
    for (const auto rows : {editor_key_help(), host_key_help(HelpHost::page)}) {
        for (const KeyHelpRow& row : rows) {
            expected.push_back(std::to_string(group) + " " + std::string(row.keys) + " " +
                               std::string(row.action));
        }
        ++group;
    }
    std::vector<std::string> listed;
    std::istringstream text(page_help_text());
    for (std::string line; std::getline(text, line);) {
        std::istringstream fields(line);
        std::string group_field;
        std::string inputs;
        std::string keys;
        std::string action;
        // A line is group, inputs, keys and action, split at tabs. The last read has no delimiter
        // and takes the rest of the line; it fails if nothing is left, so an empty action is
        // refused too.
        ASSERT_TRUE(std::getline(fields, group_field, '\t') && std::getline(fields, inputs, '\t') &&
                    std::getline(fields, keys, '\t') && std::getline(fields, action))
            << line;
        // The mask is written in decimal. It is checked here by itself because the expected rows
        // do not hold it.
        EXPECT_EQ(inputs, std::to_string(*page_help_inputs(keys))) << line;
        listed.push_back(group_field + " " + keys + " " + action);
    }
    // Comparing whole vectors also catches a missing, extra or reordered row.
    EXPECT_EQ(listed, expected);
}

// Each row says on which devices it is shown: a row added to the page's
// table is given its inputs here too.
TEST(WebPageHelpTest, EveryRowSaysWhatItNeeds) {
    for (const auto rows : {editor_key_help(), host_key_help(HelpHost::page)}) {
        for (const KeyHelpRow& row : rows) {
            EXPECT_TRUE(page_help_inputs(row.keys).has_value()) << row.keys;
        }
    }
}

TEST(WebPageHelpTest, ARowIsShownWhereTheDeviceHasWhatItNeeds) {
    const struct {
        std::string_view keys;
        // Bit flags joined with |, one for each kind of input device that makes the row worth
        // showing.
        unsigned inputs;
    } cases[] = {
        // The editor's keys are buttons on a touch screen; the break is not.
        {"Arrows", page_keyboard | page_touch},
        {"Esc", page_keyboard | page_touch},
        {"Ctrl+Break", page_keyboard},
        {"Ctrl+Z Alt+U", page_keyboard},
        {"Tap, click", page_mouse | page_touch},
        {"Right click", page_mouse},
        {"Double tap", page_touch},
        {"Drag", page_mouse | page_touch},
        {"F1", page_keyboard},
    };
    for (const auto& [keys, inputs] : cases) {
        // The result is an optional, and an empty one never equals a mask, so a row missing from
        // the page's table fails here.
        EXPECT_EQ(page_help_inputs(keys), inputs) << keys;
    }
    // Unknown keys give no value rather than a mask of 0, which is what lets the test above find a
    // row without inputs.
    EXPECT_EQ(page_help_inputs("no such row"), std::nullopt);
}

}  // namespace
}  // namespace linesketch
