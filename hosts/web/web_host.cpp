#include "hosts/web/web_host.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <string>

#include "platform/palette.h"
#include "platform/screen.h"

namespace linesketch {
namespace {

// What the page's script (page/program.js, the bridge) does for the program.
// clang-format off
// The marker's spots and colour come with the frame, to go over it.
EM_JS(void, page_draw, (const std::uint32_t* rgba, const std::int32_t* spots, int count, int colour), {
    Module.page.draw(rgba, spots, count, colour);
});
EM_JS(void, page_ended, (), { Module.page.ended(); });
EM_JS(void, page_report, (const char* message), { Module.page.report(UTF8ToString(message)); });
// Resolves at the next key, click or opened file; the program sleeps in it.
EM_ASYNC_JS(void, page_wait, (), { await Module.page.nextEvent(); });
EM_JS(void, page_wake, (), { Module.page.wake(); });
EM_JS(bool, page_on_control, (), { return Module.page.onControl(); });
EM_JS(void, page_prompt, (bool open), { Module.page.prompt(open); });
// Said to a screen reader, as the screen shows it.
EM_JS(void, page_announce, (const char* text), { Module.page.announce(UTF8ToString(text)); });
// clang-format on

// Modifier keys alone answer nothing: the break's Ctrl is still held.
bool is_modifier(std::string_view key) {
    return key == "Control" || key == "Shift" || key == "Alt" || key == "Meta" ||
           key == "AltGraph" || key == "CapsLock" || key == "NumLock";
}

// Each entry of the screen's palette as the canvas's four bytes R, G, B, A
// in one word (WebAssembly is little-endian), so that a pixel is one load
// and one store.
const std::array<std::uint32_t, 256>& palette_words() {
    static const std::array<std::uint32_t, 256> words = [] {
        std::array<std::uint32_t, 256> built{};
        const Palette& palette = default_palette();
        for (std::size_t i = 0; i < built.size(); ++i) {
            const Rgb& colour = palette[i];
            built[i] = colour.r | (std::uint32_t{colour.g} << 8U) |
                       (std::uint32_t{colour.b} << 16U) | 0xFF000000U;
        }
        return built;
    }();
    return words;
}

// What the top text row shows at `column`: nothing past its end, or where
// a plot has touched the cell.
std::optional<Screen::TextCell> top_cell(const Screen& screen, int column) {
    if (column < 1 || column > Screen::text_columns) {
        return std::nullopt;
    }
    return screen.text_cell(1, column);
}

// A whole number written on the top text row from column `column` on,
// moving `column` past it.
std::optional<int> read_number(const Screen& screen, int& column) {
    std::optional<int> number;
    for (;; ++column) {
        const auto cell = top_cell(screen, column);
        if (!cell || cell->code < '0' || cell->code > '9') {
            break;
        }
        number = number.value_or(0) * 10 + (cell->code - '0');
    }
    return number;
}

// Whether the top text row holds `text` from column `column` on, moving
// `column` past it.
bool reads(const Screen& screen, int& column, std::string_view text) {
    for (const char c : text) {
        const auto cell = top_cell(screen, column++);
        if (!cell || cell->code != c) {
            return false;
        }
    }
    return true;
}

// Moves `column` past the spaces on the top text row.
void skip_spaces(const Screen& screen, int& column) {
    while (top_cell(screen, column).value_or(Screen::TextCell{'x'}).code == ' ') {
        ++column;
    }
}

// The save prompt is open while the top text row reads as it writes it:
// what the user sees there is what the page's name field stands for. Once
// the name is taken the status text writes over it before the next poll.
bool shows_save_prompt(const Screen& screen) {
    int column = 1;
    return reads(screen, column, "SAVE File name:");
}

EM_BOOL on_key_down(int /*type*/, const EmscriptenKeyboardEvent* event, void* host) {
    const BrowserKey key{.key = event->key,
                         .code = event->code,
                         .ctrl = event->ctrlKey != 0,
                         .alt = event->altKey != 0,
                         .meta = event->metaKey != 0,
                         .shift = event->shiftKey != 0};
    return static_cast<WebHost*>(host)->key_down(key) ? EM_TRUE : EM_FALSE;
}

}  // namespace

void WebHost::listen() {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_TRUE, on_key_down);
}

bool WebHost::key_down(const BrowserKey& key) {
    // With no session, or with a button of the page focused, the keys are
    // the page's.
    if (!running_ || page_on_control()) {
        return false;
    }
    PageKey translated = translate_browser_key(key);
    const bool ours = translated.kind != PageKey::Kind::browser;
    if (ours) {
        queue(std::move(translated));
    }
    if (!is_modifier(key.key)) {
        ++key_presses_;
    }
    // The program wakes for its own keys only, and for any key while the
    // break waits for one.
    if (ours || (awaiting_any_key_ && !is_modifier(key.key))) {
        page_wake();
    }
    return ours;
}

void WebHost::queue(PageKey key) {
    switch (key.kind) {
        case PageKey::Kind::browser:
            break;
        case PageKey::Kind::undo:
            pending_.emplace_back(HostAction{HostAction::Kind::undo});
            break;
        case PageKey::Kind::redo:
            pending_.emplace_back(HostAction{HostAction::Kind::redo});
            break;
        case PageKey::Kind::key:
        case PageKey::Kind::break_key:
            pending_.emplace_back(std::move(key));
            break;
    }
}

void WebHost::button_key(std::string_view key) {
    if (!running_) {
        return;
    }
    queue(translate_browser_key({.key = key, .code = {}}));
    // A button answers the break's question as any key does.
    ++key_presses_;
    page_wake();
}

void WebHost::act(const HostAction& action) {
    if (!running_) {
        return;
    }
    HostAction clamped = action;
    clamped.x = std::clamp<std::int16_t>(action.x, 0, Screen::width - 1);
    clamped.y = std::clamp<std::int16_t>(action.y, 0, Screen::height - 1);
    pending_.emplace_back(clamped);
    page_wake();
}

void WebHost::move_keys(Keyboard& keyboard) {
    for (auto& pending : pending_) {
        if (const auto* action = std::get_if<HostAction>(&pending)) {
            keyboard.press_action(*action);
        } else if (auto& key = std::get<PageKey>(pending); key.kind == PageKey::Kind::break_key) {
            keyboard.press_break();
        } else {
            keyboard.press_key(key.key);
        }
    }
    pending_.clear();
}

void WebHost::tell_prompt(const Screen* screen) {
    const bool open = screen != nullptr && shows_save_prompt(*screen);
    if (open != prompt_shown_) {
        prompt_shown_ = open;
        page_prompt(open);
    }
}

PumpResult WebHost::pump(const Screen& screen, Keyboard& keyboard) {
    screen_ = &screen;
    running_ = true;
    if (end_session_) {
        return PumpResult::quit;
    }
    const bool had_keys = !pending_.empty();
    move_keys(keyboard);
    if (!presented_ || screen.revision() != shown_revision_) {
        present(screen);
        tell_prompt(&screen);
        return PumpResult::keep_running;
    }
    // Nothing waits and nothing changed: a pass with no key would change
    // nothing either, so sleep until the page has something for us.
    if (!had_keys && !keyboard.has_keys()) {
        page_wait();
        move_keys(keyboard);
    }
    return end_session_ ? PumpResult::quit : PumpResult::keep_running;
}

std::optional<std::pair<int, int>> WebHost::shown_cursor() const {
    // "X:  160   Y:  100", as the status line writes it.
    int column = 1;
    if (screen_ == nullptr || !reads(*screen_, column, "X:")) {
        return std::nullopt;
    }
    skip_spaces(*screen_, column);
    const std::optional<int> x = read_number(*screen_, column);
    skip_spaces(*screen_, column);
    if (!x || !reads(*screen_, column, "Y:")) {
        return std::nullopt;
    }
    skip_spaces(*screen_, column);
    const std::optional<int> y = read_number(*screen_, column);
    if (!y) {
        return std::nullopt;
    }
    return std::pair{*x, *y};
}

void WebHost::wait_for_key(const Screen& screen, Keyboard& keyboard) {
    present(screen);
    page_announce("Break. Hit any key to return to system.");
    // Keys in the pause may still be bouncing from the break and are dropped.
    emscripten_sleep(break_pause_ms);
    pending_.clear();
    keyboard.discard_keys();
    const std::uint64_t presses = key_presses_;
    awaiting_any_key_ = true;
    while (key_presses_ == presses && !end_session_) {
        page_wait();
    }
    awaiting_any_key_ = false;
    pending_.clear();
}

void WebHost::restore_display() {
    pending_.clear();
    presented_ = false;
    running_ = false;
    screen_ = nullptr;
    // The last frame stays on the canvas, with no cursor to mark.
    marker_.reset();
    marker_spots_.clear();
    if (!rgba_.empty()) {
        page_draw(rgba_.data(), nullptr, 0, 0);
    }
    tell_prompt(nullptr);
    page_ended();
}

void WebHost::report(std::string_view message) {
    page_report(std::string(message).c_str());
}

void WebHost::end_session() {
    end_session_ = true;
    page_wake();
}

void WebHost::request_new_session() {
    new_session_ = true;
    page_wake();
}

void WebHost::wait_for_new_session() {
    while (!new_session_) {
        page_wait();
    }
    new_session_ = false;
    end_session_ = false;
    pending_.clear();
}

void WebHost::present(const Screen& screen) {
    const Screen::Pixels& pixels = screen.pixels();
    rgba_.resize(pixels.size());
    std::transform(pixels.begin(), pixels.end(), rgba_.begin(),
                   [&words = palette_words()](std::uint8_t index) { return words[index]; });
    // Where the status line cannot say, the cursor has not moved.
    if (const auto at = cursor_from_status(screen)) {
        marker_ = at;
    }
    marker_spots_.clear();
    if (marker_) {
        for (const MarkerPixel& pixel : cursor_marker_pixels) {
            const int x = marker_->x + pixel.dx;
            const int y = marker_->y + pixel.dy;
            if (x < 0 || x >= Screen::width || y < 0 || y >= Screen::height) {
                continue;
            }
            const int i = y * Screen::width + x;
            // Only over black: every line, dot and letter stays in view.
            if (pixels[static_cast<std::size_t>(i)] == 0) {
                marker_spots_.push_back(i);
            }
        }
    }
    const Rgb& colour = cursor_marker_colour;
    page_draw(rgba_.data(), marker_spots_.data(), static_cast<int>(marker_spots_.size()),
              (colour.r << 16) | (colour.g << 8) | colour.b);
    shown_revision_ = screen.revision();
    presented_ = true;
}

}  // namespace linesketch
