#include "hosts/terminal/terminal_host.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hosts/terminal/cell_clicks.h"
#include "hosts/terminal/terminal_device.h"
#include "hosts/terminal/terminal_help.h"
#include "hosts/terminal/terminal_keys.h"
#include "hosts/terminal/terminal_probe.h"
#include "hosts/terminal/terminal_sequences.h"
#include "os/signals.h"
#include "platform/break_wait.h"
#include "platform/help_gate.h"
#include "platform/printable_name.h"

namespace linesketch {
namespace {

// How long the terminal may take to answer the start-up queries; one that
// never answers costs this once.
constexpr int probe_timeout_ms = 300;

// How many keys may wait in the keyboard queue, and again decoded in the
// host. Past that the terminal is not read until they drain, so that a huge
// paste waits in the terminal, whose writer the kernel holds back, instead
// of in memory.
constexpr std::size_t most_waiting_keys = 4096;

bool is_suspend(const TerminalInput& input) {
    return input.kind == TerminalInput::Kind::suspend;
}

// F1 shows the keys' help over the picture; it never reaches the editor.
bool is_help(const TerminalInput& input) {
    return input.kind == TerminalInput::Kind::key && is_extended_key(input.key, scan_f1);
}

class TerminalHost final : public Host {
  public:
    TerminalHost() = default;
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;
    ~TerminalHost() override { restore_display(); }

    bool open(const std::string& title, std::string& error);

    PumpResult pump(const Screen& screen, Keyboard& keyboard) override;
    void wait_for_key(const Screen& screen, Keyboard& keyboard) override;
    void restore_display() override;
    void report(std::string_view message) override;
    bool can_ask_for_key() const override { return true; }

  private:
    // Asks the terminal what it can do and takes what it answered.
    void probe();
    // Waits up to timeout_ms (-1: for ever) for bytes or a signal, and
    // decodes the bytes. While most_waiting_keys wait decoded, the terminal
    // is not read and the wait is for a signal only.
    TerminalDevice::Wait wait(int timeout_ms);
    // Decodes bytes read; false once as many inputs wait as may.
    bool decode_bytes(std::string_view bytes);
    void write(std::string_view bytes) { device_.write_all(bytes); }
    void draw(const Screen& screen);
    // A renderer for the terminal's size as it is now.
    void resize();
    // Moves the decoded inputs into the keyboard queue, as far as it takes
    // them; a break first, whatever waits before it. The help and Ctrl+Z
    // are the host's own.
    void pass_inputs_to(Keyboard& keyboard);
    // What a mouse report asks of the editor, through where the renderer
    // put the picture; nothing for the buttons and moves it has no use for.
    std::optional<HostAction> pointer_action(const MouseReport& mouse);
    // The help closed by the host, and the picture drawn whole again where
    // it lay.
    void close_help();
    void redraw_whole() {
        renderer_->redraw_all();
        needs_clear_ = true;
    }
    // The terminal as it was before the program, with every mode, the
    // cursor, the main screen and the title; false when the terminal did
    // not take those bytes in time.
    bool give_back();
    // The terminal taken again after a stop: raw mode, the alternate screen,
    // the title pushed again if it was given back, the size asked again. The
    // next draw draws the whole picture.
    void take_back();
    // The terminal given back, the process stopped for the shell, and the
    // terminal taken again once it goes on.
    void suspend(bool whole_group);
    // Follows a SIGTSTP or a SIGCONT that came since the last call; true
    // when the terminal was taken again and must be drawn whole.
    bool follow_job_control();

    TerminalDevice device_;
    // The terminal is the program's: raw mode, the alternate screen, the
    // title pushed.
    bool terminal_taken_ = false;
    bool terminal_gone_ = false;
    TerminalFeatures features_;
    // The cell's pixels as the terminal answered them, 0 where it did not.
    int cell_width_ = 0;
    int cell_height_ = 0;
    // The terminal has SGR-Pixels, and has it on now: mouse reports in
    // pixels of the window, 1-based.
    bool sgr_pixels_ = false;
    bool pixel_reports_ = false;
    TerminalSize size_;
    std::unique_ptr<TerminalRenderer> renderer_;
    CellClicks cell_clicks_;  // where clicks go while the mouse is in cells
    std::uint64_t shown_revision_ = 0;
    // The next draw clears the screen and draws everything.
    bool needs_clear_ = true;
    std::string frame_;  // the bytes of the frame being drawn
    TerminalKeyDecoder decoder_;
    // What was decoded: inputs_ from next_input_ on still waits for the
    // keyboard queue, and a break up to last_break_ (one past it, 0 for
    // none) acts at the next pass.
    std::vector<TerminalInput> inputs_;
    std::size_t next_input_ = 0;
    std::size_t last_break_ = 0;
    std::size_t waiting_inputs() const { return inputs_.size() - next_input_; }
    void note_breaks(std::size_t from);
    void drop_inputs();
    // Until when the title shows a message; 0 while it shows the name. The
    // message stands in the row under the picture too (escaped), while the
    // terminal has that row.
    std::uint64_t message_until_ms_ = 0;
    std::string message_;
    bool message_needs_drawing_ = false;
    void append_message_row();
    std::string title_;
    HelpGate help_;
    bool help_needs_drawing_ = false;
};

bool TerminalHost::open(const std::string& title, std::string& error) {
    title_ = title;
    if (!device_.open(error)) {
        return false;
    }
    terminal_taken_ = true;
    catch_job_control();
    // The title is pushed before anything else is sent: a terminal that
    // takes the kitty query's string for a title (as tmux does with any
    // such string) has its own title back at the end all the same.
    write(sequences::push_title);
    probe();
    write(sequences::screen_taken(title_));
    resize();
    return true;
}

void TerminalHost::probe() {
    // One round trip: the attributes' answer comes after the kitty reply, if
    // any, so it tells that everything has arrived.
    std::uint64_t asked = 0;
    const std::string answers = device_.ask(
        probe_queries(), probe_timeout_ms,
        [](std::string_view bytes) { return parse_probe_answers(bytes).complete; }, asked);
    const ProbeAnswers probe = parse_probe_answers(answers);
    features_.kitty_graphics = probe.kitty_graphics;
    features_.sixel = probe.sixel;
    features_.sixel_most_width = probe.sixel_most_width;
    features_.sixel_most_height = probe.sixel_most_height;
    sgr_pixels_ = probe.sgr_pixels;
    // A cell of absurd size is no cell: the renderers' scale is bounded
    // anyway, but the picture would not be where they think.
    if (probe.cell_width <= 256 && probe.cell_height <= 512) {
        cell_width_ = probe.cell_width;
        cell_height_ = probe.cell_height;
    }
    features_.truecolor = truecolor_named();
    // Answers that did not come in time come later among the keys (a slow
    // link), perhaps in pieces: none of their bytes is typed.
    if (!probe.complete) {
        decoder_.expect_answers(asked);
    }
    // Keys typed during the probe are kept; the decoder drops the answers.
    decode_bytes(answers);
}

bool TerminalHost::give_back() {
    terminal_taken_ = false;
    pixel_reports_ = false;
    std::string restore(sequences::mouse_off);
    restore += sequences::sgr_reset;
    if (features_.kitty_graphics) {
        restore += sequences::kitty_delete_all;
    }
    restore += sequences::pop_title;
    restore += sequences::give_screen_back;
    return device_.give_back(restore);
}

void TerminalHost::take_back() {
    // A stop during this, from the background, is followed by a continue
    // that asks for it again.
    take_continued();
    device_.enter_raw_mode();
    // A stop asked for while the program was stopping, stopped or coming
    // back is the stop it comes back from: the fg that brought it back
    // answered them all.
    take_stop_request();
    std::string take(terminal_taken_ ? "" : sequences::push_title);
    terminal_taken_ = true;
    take += sequences::screen_taken(title_);
    message_until_ms_ = 0;
    message_.clear();
    write(take);
    resize();
}

void TerminalHost::suspend(bool whole_group) {
    give_back();
    stop_for_job_control(whole_group);
    take_back();
}

bool TerminalHost::follow_job_control() {
    bool taken = false;
    if (take_stop_request()) {
        suspend(false);
        taken = true;
    }
    // A stop that was not ours (SIGSTOP) left the terminal as the shell had
    // it meanwhile.
    if (take_continued()) {
        take_back();
        taken = true;
    }
    return taken;
}

void TerminalHost::resize() {
    size_ = device_.size(cell_width_, cell_height_);
    renderer_ = make_terminal_renderer(choose_terminal_mode(features_, size_), features_, size_);
    needs_clear_ = true;
    cell_clicks_.forget();
    // The mouse in pixels where the picture is in pixels whose cells are
    // known, and the terminal can; in cells otherwise.
    const bool pixels = sgr_pixels_ && renderer_->picture_pixel_at(0, 0).has_value();
    if (pixels != pixel_reports_) {
        write(pixels ? sequences::pixels_on : sequences::pixels_off);
        pixel_reports_ = pixels;
    }
    if (pixels) {
        decoder_.set_double_click_reach(size_.pixel_width / size_.columns,
                                        size_.pixel_height / size_.rows);
    } else {
        decoder_.set_double_click_reach(0, 0);
    }
}

void TerminalHost::draw(const Screen& screen) {
    frame_.clear();
    // A renderer is new after every resize and draws its first frame whole.
    if (needs_clear_) {
        frame_ += sequences::sgr_reset;
        frame_ += sequences::clear_screen;
    }
    // Where the text cannot be read, one line says so instead.
    if (too_small_for_text(renderer_->mode(), size_)) {
        if (needs_clear_) {
            frame_ += std::string_view(too_small_notice).substr(0, size_.columns);
        }
    } else {
        renderer_->render(screen, frame_);
        // The help again over whatever the picture drew.
        if (help_.is_open() && (help_needs_drawing_ || !frame_.empty())) {
            append_terminal_help(frame_, renderer_->mode(), size_, renderer_->picture_cells());
        }
        if (message_needs_drawing_ || (needs_clear_ && !message_.empty())) {
            append_message_row();
        }
    }
    help_needs_drawing_ = false;
    message_needs_drawing_ = false;
    // A frame that does not get out ends the program: the terminal is gone,
    // or SIGTERM or SIGHUP came while it was not reading.
    if (!device_.write_all(frame_)) {
        terminal_gone_ = true;
    }
    shown_revision_ = screen.revision();
    needs_clear_ = false;
}

void TerminalHost::append_message_row() {
    const CellRect picture = renderer_->picture_cells();
    const int row = picture.top + picture.rows;
    if (row >= size_.rows) {
        return;
    }
    sequences::append_cursor_position(frame_, row + 1, picture.left + 1);
    frame_ += sequences::sgr_reset;
    frame_ += sequences::erase_line;
    const auto room = static_cast<std::size_t>(std::max(0, size_.columns - picture.left));
    frame_ += std::string_view(message_).substr(0, room);
}

bool TerminalHost::decode_bytes(std::string_view bytes) {
    const std::size_t from = inputs_.size();
    decoder_.feed(bytes, monotonic_ms(), inputs_);
    note_breaks(from);
    return waiting_inputs() < most_waiting_keys;
}

void TerminalHost::note_breaks(std::size_t from) {
    for (std::size_t i = from; i < inputs_.size(); ++i) {
        if (inputs_[i].kind == TerminalInput::Kind::break_key) {
            last_break_ = i + 1;
        }
    }
}

void TerminalHost::drop_inputs() {
    inputs_.clear();
    next_input_ = 0;
    last_break_ = 0;
}

TerminalDevice::Wait TerminalHost::wait(int timeout_ms) {
    const bool reading = waiting_inputs() < most_waiting_keys;
    const auto waited = device_.wait(
        timeout_ms, reading, [this](std::string_view bytes) { return decode_bytes(bytes); });
    // Only a wait that read nothing says that nothing followed an ESC;
    // unread bytes may hold the rest of its sequence.
    if (waited == TerminalDevice::Wait::timeout && reading) {
        const std::size_t from = inputs_.size();
        decoder_.flush(monotonic_ms(), inputs_);
        note_breaks(from);
    }
    return waited;
}

void TerminalHost::pass_inputs_to(Keyboard& keyboard) {
    // A break acts at once, however many keys wait before it: it drops
    // every waiting key anyway.
    if (last_break_ != 0) {
        keyboard.press_break();
        next_input_ = std::max(next_input_, last_break_);
        last_break_ = 0;
        close_help();
    }
    const std::size_t first = next_input_;
    for (; next_input_ < inputs_.size() && keyboard.queued_keys() < most_waiting_keys;
         ++next_input_) {
        const TerminalInput& input = inputs_[next_input_];
        const bool help_was_open = help_.is_open();
        if (is_suspend(input)) {
            suspend(true);
        } else if (help_.takes(user_input(input))) {
            if (help_was_open && !help_.is_open()) {
                redraw_whole();
            }
        } else if (is_help(input)) {
            help_.open();
            help_needs_drawing_ = true;
        } else if (input.kind == TerminalInput::Kind::action) {
            keyboard.press_action(input.action);
        } else if (input.kind == TerminalInput::Kind::mouse) {
            if (const auto action = pointer_action(input.mouse)) {
                keyboard.press_action(*action);
            }
        } else {
            keyboard.press_key(input.key);
        }
    }
    const bool taken = next_input_ != first;
    // What was passed on goes in one piece: once all of it is, or once as
    // much as the bound.
    if (next_input_ == inputs_.size()) {
        inputs_.clear();
        next_input_ = 0;
    } else if (next_input_ >= most_waiting_keys) {
        inputs_.erase(inputs_.begin(), inputs_.begin() + static_cast<std::ptrdiff_t>(next_input_));
        next_input_ = 0;
    }
    // A message in the title gives way to the name at the first key after
    // title_message_ms, as no timer wakes the program.
    if (taken && message_until_ms_ != 0 && monotonic_ms() >= message_until_ms_) {
        message_until_ms_ = 0;
        write(sequences::title(title_));
        message_.clear();
        message_needs_drawing_ = true;
    }
}

std::optional<HostAction> TerminalHost::pointer_action(const MouseReport& mouse) {
    using Kind = HostAction::Kind;
    Kind kind = Kind::press;
    if (mouse.button == mouse_left) {
        kind = mouse.release ? Kind::release : mouse.double_click ? Kind::mark : Kind::press;
    } else if (mouse.button == mouse_left + mouse_motion && !mouse.release) {
        kind = Kind::drag;
    } else if (mouse.button == mouse_right && !mouse.release) {
        kind = Kind::mark;
    } else {
        return std::nullopt;  // the middle button, the wheel, the right button's drag
    }
    const int column = mouse.column - 1;
    const int row = mouse.row - 1;
    PicturePixel pixel = renderer_->picture_pixel(column, row);
    if (pixel_reports_) {
        if (const auto at = renderer_->picture_pixel_at(column, row)) {
            pixel = *at;
        }
    } else if (kind == Kind::press) {
        pixel = cell_clicks_.press(column, row, *renderer_);
    } else if (kind == Kind::mark) {
        pixel = cell_clicks_.mark(column, row, *renderer_);
    }
    return HostAction{kind, static_cast<std::int16_t>(pixel.x), static_cast<std::int16_t>(pixel.y)};
}

void TerminalHost::close_help() {
    if (help_.is_open()) {
        redraw_whole();
    }
    help_.close();
}

PumpResult TerminalHost::pump(const Screen& screen, Keyboard& keyboard) {
    using Wait = TerminalDevice::Wait;
    if (terminal_gone_ || apply_signal(keyboard) == PumpResult::quit) {
        return PumpResult::quit;
    }
    follow_job_control();
    if (take_size_change()) {
        resize();
    }
    if (wait(0) == Wait::closed) {
        return PumpResult::quit;
    }
    pass_inputs_to(keyboard);
    if (needs_clear_ || screen.revision() != shown_revision_ || help_needs_drawing_ ||
        message_needs_drawing_) {
        draw(screen);
        return terminal_gone_ ? PumpResult::quit : PumpResult::keep_running;
    }
    if (keyboard.has_keys()) {
        return PumpResult::keep_running;
    }
    // Nothing to do and nothing changed: a pass with no key would change
    // nothing either, so sleep until a key or a signal comes. Only a lone
    // Esc, which may start a sequence, sets a time limit.
    if (wait(decoder_.wait_ms(monotonic_ms())) == Wait::closed) {
        return PumpResult::quit;
    }
    pass_inputs_to(keyboard);
    return apply_signal(keyboard);
}

void TerminalHost::wait_for_key(const Screen& screen, Keyboard& /*keyboard*/) {
    close_help();
    draw(screen);
    // A signal or a closed terminal ends the wait at once, as an answer
    // does. Ctrl+Z or SIGTSTP stops the program here too, and the message
    // is drawn again once it goes on.
    BreakWait question(monotonic_ms());
    for (;;) {
        const std::uint64_t now = monotonic_ms();
        const int timeout = question.pausing(now) ? question.wait_ms(now) : decoder_.wait_ms(now);
        const auto waited = wait(timeout);
        if (waited == TerminalDevice::Wait::closed || take_signal() != HostSignal::none) {
            drop_inputs();
            return;
        }
        bool stopped = follow_job_control();
        const std::uint64_t came = monotonic_ms();
        for (; waiting_inputs() != 0; ++next_input_) {
            const TerminalInput& input = inputs_[next_input_];
            if (is_suspend(input)) {
                suspend(true);
                stopped = true;
            } else if (question.answers(user_input(input), came)) {
                drop_inputs();
                return;
            }
        }
        drop_inputs();
        if (stopped) {
            question.end_pause();
        }
        const bool resized = take_size_change();
        if (resized) {
            resize();
        }
        if (stopped || resized) {
            draw(screen);
        }
    }
}

void TerminalHost::restore_display() {
    if (!terminal_taken_) {
        return;
    }
    // The terminal takes nothing: what the program still says on standard
    // error, the same terminal, is dropped rather than waited for for ever.
    if (!give_back()) {
        device_.quiet_standard_error();
    }
}

void TerminalHost::report(std::string_view message) {
    // Standard error would write over the picture: the title says it, and
    // the row under the picture where there is one, and the program repeats
    // it once the terminal is back.
    write(sequences::title(message));
    message_until_ms_ = monotonic_ms() + static_cast<std::uint64_t>(title_message_ms);
    message_ = printable_name(message);
    message_needs_drawing_ = true;
}

}  // namespace

std::unique_ptr<Host> open_terminal(const std::string& title, std::string& error) {
    // Nothing is sent to a terminal that cannot show the picture.
    if (std::string problem = terminal_problem(); !problem.empty()) {
        error = std::move(problem);
        return nullptr;
    }
    auto host = std::make_unique<TerminalHost>();
    if (!host->open(title, error)) {
        return nullptr;
    }
    return host;
}

}  // namespace linesketch
