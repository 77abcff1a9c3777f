#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "hosts/web/web_keys.h"
#include "platform/cursor_marker.h"
#include "platform/host.h"
#include "platform/host_action.h"

namespace linesketch {

// The page: shows the screen on its canvas and turns the browser's keydown
// events into the PC keyboard's key texts. Between events the program sleeps
// in the browser's event loop (the build's asyncify lets a poll that finds
// nothing wait there), so an idle page costs nothing.
class WebHost final : public Host {
  public:
    // Called once, before the first session: listens to the page's keys.
    void listen();

    PumpResult pump(const Screen& screen, Keyboard& keyboard) override;
    void wait_for_key(const Screen& screen, Keyboard& keyboard) override;
    // Someone is at the page to answer the break's question.
    bool can_ask_for_key() const override { return true; }
    // The canvas turns black, with one line and a button to start again.
    void restore_display() override;
    // Shown on the page under the canvas.
    void report(std::string_view message) override;

    // Called from a keydown event: false when the key is the browser's.
    bool key_down(const BrowserKey& key);

    // Called by the page's own buttons and its name field: a key by the
    // browser's name for it ("ArrowUp", "Enter", "s"), as if typed.
    void button_key(std::string_view key);
    // Called by the page's Undo and Redo buttons and its pointer events on
    // the canvas.
    void act(const HostAction& action);

    // Called when the page asks the running session to end, to start another
    // with a picture the user opened; wakes the program.
    void end_session();
    // Called after the program ended: sleeps until the page wants a new
    // session (the "Start again" button, an opened picture).
    void wait_for_new_session();
    void request_new_session();

    // The screen as last shown, for the page's screenshot link; null before
    // the first session.
    const Screen* shown_screen() const { return screen_; }
    // The cursor as the status line on the screen shows it; nothing while
    // the save prompt stands there or no session runs.
    std::optional<std::pair<int, int>> shown_cursor() const;
    bool prompt_open() const { return prompt_shown_; }

  private:
    void present(const Screen& screen);
    void move_keys(Keyboard& keyboard);
    void queue(PageKey key);
    void tell_prompt(const Screen* screen);

    // The keys and actions since the last pump, in the order they came.
    std::vector<std::variant<PageKey, HostAction>> pending_;
    bool prompt_shown_ = false;      // what the page was last told of the save prompt
    std::uint64_t key_presses_ = 0;  // every keydown, the browser's too
    bool awaiting_any_key_ = false;  // the break's question is on the screen
    bool end_session_ = false;
    bool new_session_ = false;
    bool presented_ = false;
    bool running_ = false;  // a session is on the canvas, and the keys are its
    std::uint64_t shown_revision_ = 0;
    const Screen* screen_ = nullptr;
    std::vector<std::uint32_t> rgba_;  // the canvas's pixels
    // Where the marker around the cursor goes, kept while the status line
    // cannot say, and its pixels there that lie over black, as indices into
    // the screen: the page draws them over the canvas when its setting asks.
    std::optional<ScreenPoint> marker_;
    std::vector<std::int32_t> marker_spots_;
};

}  // namespace linesketch
