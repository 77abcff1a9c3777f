#include "hosts/terminal/terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hosts/terminal/terminal_help.h"
#include "hosts/terminal/terminal_keys.h"
#include "hosts/terminal/terminal_probe.h"
#include "hosts/terminal/terminal_sequences.h"
#include "os/signals.h"

namespace linesketch {
namespace {

// How long the terminal may take to answer the start-up queries; one that
// never answers costs this once.
constexpr int probe_timeout_ms = 300;

// A message in the terminal's title gives way to the name at the first key
// after title_message_ms (platform/host.h), as no timer wakes the program.

// How long the bytes that give the terminal back may wait for a terminal
// that has stopped reading (a frozen link): the program ends all the same.
constexpr int give_back_timeout_ms = 500;

// How many keys may wait in the keyboard queue, and again decoded in the
// host. Past that the terminal is not read until they drain, so that a huge
// paste waits in the terminal, whose writer the kernel holds back, instead
// of in memory.
constexpr std::size_t held_keys = 4096;

bool is_suspend(const TerminalInput& input) {
    return input.kind == TerminalInput::Kind::suspend;
}

// F1 shows the keys' help over the picture; it never reaches the editor.
bool is_help(const TerminalInput& input) {
    return input.kind == TerminalInput::Kind::key && is_extended_key(input.key, scan_f1);
}

// What answers the break's question, or closes the help: a key, an action's
// key, a press of a mouse button; never the mouse moving or a button coming
// up, which follow a click of their own.
bool answers(const TerminalInput& input) {
    if (input.kind != TerminalInput::Kind::mouse) {
        return true;
    }
    return !input.mouse.release && (input.mouse.button & (mouse_motion | 64)) == 0;
}

std::uint64_t now_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

// A description of the terminal of its own, opened without blocking: its
// flags are not those of the descriptor the shell shares with the program,
// which must go on blocking. -1 where the terminal cannot be opened again.
int open_without_blocking(int fd) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    constexpr int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    int opened = ::open(path.c_str(), flags);
    if (opened < 0) {
        char name[256];
        if (::ttyname_r(fd, name, sizeof name) == 0) {
            opened = ::open(name, flags);
        }
    }
    return opened;
}

// The window's size; where it leaves the pixels out, those of the cells the
// terminal told at start-up, if it did.
TerminalSize terminal_size(int cell_width, int cell_height) {
    TerminalSize size;
    winsize window{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 &&
        window.ws_row > 0) {
        size.columns = window.ws_col;
        size.rows = window.ws_row;
        size.pixel_width = window.ws_xpixel;
        size.pixel_height = window.ws_ypixel;
    }
    if ((size.pixel_width == 0 || size.pixel_height == 0) && cell_width > 0 && cell_height > 0) {
        size.pixel_width = size.columns * cell_width;
        size.pixel_height = size.rows * cell_height;
    }
    return size;
}

bool truecolor_named() {
    const char* colorterm = std::getenv("COLORTERM");
    return colorterm != nullptr &&
           (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}

// A title may hold only printable characters: a file name typed into the
// prompt must not end the sequence early.
std::string title_sequence(std::string_view title) {
    std::string sequence(sequences::title_start);
    for (const char c : title) {
        sequence += (c >= 32 && c <= 126) ? c : '?';
    }
    sequence += sequences::title_end;
    return sequence;
}

// The screen and the mouse taken for the program, named by its title: at
// the start and again after every stop.
std::string screen_taken(std::string_view title) {
    std::string bytes(sequences::take_screen);
    bytes += title_sequence(title);
    bytes += sequences::mouse_on;
    return bytes;
}

class TerminalHost final : public Host {
  public:
    TerminalHost() = default;
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;
    ~TerminalHost() override {
        restore_display();
        if (own_out_fd_) {
            ::close(out_fd_);
        }
    }

    bool open(const std::string& title, std::string& error);

    PumpResult pump(const Screen& screen, Keyboard& keyboard) override;
    void wait_for_key(const Screen& screen, Keyboard& keyboard) override;
    void restore_display() override;
    void report(std::string_view message) override;
    bool can_ask_for_key() const override { return true; }

  private:
    enum class Wait { input, signal, timeout, closed };
    // Waits up to timeout_ms (-1: for ever) for bytes or a signal; bytes
    // read are fed to the key decoder. While held_keys wait decoded, the
    // terminal is not read and the wait is for a signal only.
    Wait wait(int timeout_ms);
    // Reads what is waiting without waiting; false once the terminal is gone.
    bool read_waiting();
    // Decodes bytes read.
    void take_bytes(std::string_view bytes);
    // Writes everything, waiting for a terminal that is slow to read: for
    // ever (timeout_ms -1) unless SIGTERM or SIGHUP comes, or up to
    // timeout_ms. False when it did not get everything out.
    bool write_all(std::string_view bytes, int timeout_ms = -1);
    void draw(const Screen& screen);
    void resize();
    void hand_over(Keyboard& keyboard);
    // What a mouse report asks of the editor, through where the renderer
    // put the picture; nothing for the buttons and moves it has no use for.
    std::optional<HostAction> pointer_action(const MouseReport& mouse) const;
    // The picture drawn whole again where the help was shown.
    void close_help();
    // Raw mode, and where the output blocks no longer.
    bool enter_raw_mode();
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

    termios saved_{};
    termios raw_settings_{};
    bool raw_ = false;  // the terminal is ours: raw mode, alternate screen, title pushed
    bool closed_ = false;
    // Where the output goes without blocking: a description of its own, or
    // standard output itself with its flags changed (shared_flags_ >= 0)
    // and set back whenever the terminal is given back.
    int out_fd_ = STDOUT_FILENO;
    bool own_out_fd_ = false;
    int shared_flags_ = -1;
    // A write was given up part way: the terminal may be inside a sequence.
    bool cut_short_ = false;
    // A write saw a signal's wake and emptied it: the next wait ends at once.
    bool woken_ = false;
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
    std::uint64_t shown_revision_ = 0;
    bool drawn_ = false;
    std::string out_;
    TerminalKeyDecoder decoder_;
    // What was decoded: inputs_ from first_input_ on still waits for the
    // keyboard queue, and a break up to last_break_ (one past it, 0 for
    // none) acts at the next hand over.
    std::vector<TerminalInput> inputs_;
    std::size_t first_input_ = 0;
    std::size_t last_break_ = 0;
    std::size_t waiting_inputs() const { return inputs_.size() - first_input_; }
    void note_breaks(std::size_t from);
    void drop_inputs();
    std::uint64_t title_until_ms_ = 0;
    std::string title_;
    // The keys' help is over the picture (F1) until a key or a click.
    bool help_shown_ = false;
    bool help_changed_ = false;
    // A click closed the help: its drags and its release go nowhere.
    bool holding_closing_click_ = false;
};

bool TerminalHost::open(const std::string& title, std::string& error) {
    title_ = title;
    if (::tcgetattr(STDIN_FILENO, &saved_) != 0) {
        error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
        return false;
    }
    termios& raw = raw_settings_;
    raw = saved_;
    // Every byte as it comes, nothing echoed, no signals or flow control from
    // the line discipline: Ctrl+C, Ctrl+S and Enter are keys like any other.
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    // A terminal that stops reading must not hold the program: the output
    // goes where writes do not block.
    out_fd_ = open_without_blocking(STDOUT_FILENO);
    own_out_fd_ = out_fd_ >= 0;
    if (!own_out_fd_) {
        out_fd_ = STDOUT_FILENO;
        shared_flags_ = ::fcntl(STDOUT_FILENO, F_GETFL);
    }
    // Keys typed before the start are the shell's, not the editor's.
    ::tcflush(STDIN_FILENO, TCIFLUSH);
    if (!enter_raw_mode()) {
        error = std::string("cannot put the terminal in raw mode: ") + std::strerror(errno);
        return false;
    }
    raw_ = true;
    catch_job_control();
    // The title is pushed before anything else is sent: a terminal that
    // takes the kitty query's string for a title (as tmux does with any
    // such string) has its own title back at the end all the same.
    write_all(sequences::push_title);
    // One round trip: the attributes' answer comes after the kitty reply, if
    // any, so it tells that everything has arrived.
    write_all(probe_queries());
    const std::uint64_t asked = now_ms();
    std::string answers;
    const std::uint64_t deadline = asked + probe_timeout_ms;
    ProbeAnswers probe;
    for (std::uint64_t now = now_ms(); now < deadline && !probe.complete; now = now_ms()) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, static_cast<int>(deadline - now)) <= 0) {
            continue;
        }
        char bytes[256];
        const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (got > 0) {
            answers.append(bytes, static_cast<std::size_t>(got));
            probe = parse_probe_answers(answers);
        }
    }
    features_.kitty_graphics = probe.kitty_graphics;
    features_.sixel = probe.sixel;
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
    take_bytes(answers);
    // The alternate screen keeps the user's scrollback as it was; the
    // title stack gives the old title back at the end.
    write_all(screen_taken(title_));
    resize();
    return true;
}

bool TerminalHost::enter_raw_mode() {
    // From the background this stops the program (SIGTTOU) until the shell
    // brings it to the foreground: nothing is sent to a terminal that is
    // not the program's to use.
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw_settings_) != 0) {
        return false;
    }
    if (shared_flags_ >= 0) {
        ::fcntl(STDOUT_FILENO, F_SETFL, shared_flags_ | O_NONBLOCK);
    }
    return true;
}

bool TerminalHost::give_back() {
    raw_ = false;
    // From the background (the program went on after a stop the shell saw,
    // and the shell took the terminal) a change to the terminal would stop
    // the program on top of the stop it is about to make, or the end it is
    // making: SIGTTOU is held off.
    sigset_t ttou;
    sigset_t mask;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::pthread_sigmask(SIG_BLOCK, &ttou, &mask);
    // A sequence cut short ends first (CAN ends an escape sequence, ST a
    // string), so that what follows is read as itself.
    std::string restore(cut_short_ ? sequences::end_cut_short : "");
    cut_short_ = false;
    restore += sequences::mouse_off;
    pixel_reports_ = false;
    restore += sequences::sgr_reset;
    if (features_.kitty_graphics) {
        restore += sequences::kitty_delete_all;
    }
    restore += sequences::pop_title;
    restore += sequences::give_screen_back;
    const bool written = write_all(restore, give_back_timeout_ms);
    // Keys not yet read are dropped, as the shell would not expect them;
    // with TCSANOW the settings never wait for output the terminal does not
    // take. A shell that has taken the terminal has its own settings on it
    // and reads its own keys.
    if (::tcgetpgrp(STDIN_FILENO) == ::getpgrp()) {
        ::tcflush(STDIN_FILENO, TCIFLUSH);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    if (shared_flags_ >= 0) {
        ::fcntl(STDOUT_FILENO, F_SETFL, shared_flags_);
    }
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    return written;
}

void TerminalHost::take_back() {
    // A stop during this, from the background, is followed by a continue
    // that asks for it again.
    take_continued();
    enter_raw_mode();
    // A stop asked for while the program was stopping, stopped or coming
    // back is the stop it comes back from: the fg that brought it back
    // answered them all.
    take_stop_request();
    std::string take(raw_ ? "" : sequences::push_title);
    raw_ = true;
    take += screen_taken(title_);
    title_until_ms_ = 0;
    write_all(take);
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
    size_ = terminal_size(cell_width_, cell_height_);
    renderer_ = make_terminal_renderer(choose_terminal_mode(features_, size_), features_, size_);
    drawn_ = false;
    // The mouse in pixels where the picture is in pixels whose cells are
    // known, and the terminal can; in cells otherwise.
    const bool pixels = sgr_pixels_ && renderer_->picture_pixel_at(0, 0).has_value();
    if (pixels != pixel_reports_) {
        write_all(pixels ? sequences::pixels_on : sequences::pixels_off);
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
    out_.clear();
    // A renderer is new after every resize and draws its first frame whole.
    if (!drawn_) {
        out_ += sequences::sgr_reset;
        out_ += sequences::clear_screen;
    }
    renderer_->render(screen, out_);
    // The help again over whatever the picture drew.
    if (help_shown_ && (help_changed_ || !out_.empty())) {
        append_terminal_help(out_, renderer_->mode(), size_);
    }
    help_changed_ = false;
    if (!write_all(out_)) {
        closed_ = true;
    }
    shown_revision_ = screen.revision();
    drawn_ = true;
}

void TerminalHost::take_bytes(std::string_view bytes) {
    const std::size_t from = inputs_.size();
    decoder_.feed(bytes, now_ms(), inputs_);
    note_breaks(from);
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
    first_input_ = 0;
    last_break_ = 0;
}

bool TerminalHost::read_waiting() {
    char bytes[4096];
    while (waiting_inputs() < held_keys) {
        const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (got > 0) {
            take_bytes({bytes, static_cast<std::size_t>(got)});
            if (static_cast<std::size_t>(got) < sizeof bytes) {
                return true;
            }
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // With VMIN 0 an empty read means nothing waits, but poll said
        // something did: the terminal has hung up.
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

TerminalHost::Wait TerminalHost::wait(int timeout_ms) {
    if (woken_) {
        woken_ = false;
        return Wait::signal;
    }
    // A negative descriptor is left out by poll.
    const bool reading = waiting_inputs() < held_keys;
    pollfd fds[2] = {{signal_wake_fd(), POLLIN, 0}, {reading ? STDIN_FILENO : -1, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout_ms);
    if (ready < 0) {
        return errno == EINTR ? Wait::signal : Wait::closed;
    }
    if (ready == 0) {
        // Only a wait that read nothing says that nothing followed an ESC;
        // unread bytes may hold the rest of its sequence.
        if (reading) {
            const std::size_t from = inputs_.size();
            decoder_.flush(now_ms(), inputs_);
            note_breaks(from);
        }
        return Wait::timeout;
    }
    if (fds[0].revents != 0) {
        clear_signal_wake();
        return Wait::signal;
    }
    if ((fds[1].revents & POLLIN) != 0) {
        return read_waiting() ? Wait::input : Wait::closed;
    }
    return Wait::closed;  // POLLHUP or POLLERR
}

bool TerminalHost::write_all(std::string_view bytes, int timeout_ms) {
    const std::uint64_t deadline = now_ms() + static_cast<std::uint64_t>(std::max(timeout_ms, 0));
    while (!bytes.empty()) {
        const ssize_t written = ::write(out_fd_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            return false;  // the terminal is gone
        }
        int wait_ms = -1;
        if (timeout_ms >= 0) {
            const std::uint64_t now = now_ms();
            if (now >= deadline) {
                cut_short_ = true;
                return false;
            }
            wait_ms = static_cast<int>(deadline - now);
        }
        pollfd fds[2] = {{out_fd_, POLLOUT, 0}, {signal_wake_fd(), POLLIN, 0}};
        if (::poll(fds, 2, wait_ms) > 0 && fds[1].revents != 0) {
            clear_signal_wake();
            woken_ = true;
            // Only an ending gives up: any other signal is followed once
            // the frame is out.
            if (timeout_ms < 0 && termination_pending()) {
                cut_short_ = true;
                return false;
            }
        }
    }
    return true;
}

void TerminalHost::hand_over(Keyboard& keyboard) {
    // A break acts at once, however many keys wait before it: it drops
    // every waiting key anyway.
    if (last_break_ != 0) {
        keyboard.press_break();
        first_input_ = std::max(first_input_, last_break_);
        last_break_ = 0;
        close_help();
    }
    const std::size_t first = first_input_;
    for (; first_input_ < inputs_.size() && keyboard.queued_keys() < held_keys; ++first_input_) {
        const TerminalInput& input = inputs_[first_input_];
        if (is_suspend(input)) {
            suspend(true);
        } else if (help_shown_) {
            // Whatever closes the help goes no further, nor does the rest
            // of a click that closed it.
            if (answers(input)) {
                close_help();
                holding_closing_click_ = input.kind == TerminalInput::Kind::mouse;
            }
        } else if (input.kind == TerminalInput::Kind::mouse && holding_closing_click_) {
            holding_closing_click_ = !input.mouse.release;
        } else if (is_help(input)) {
            help_shown_ = true;
            help_changed_ = true;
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
    const bool taken = first_input_ != first;
    // What was handed over goes in one piece: once all of it is, or once as
    // much as the bound.
    if (first_input_ == inputs_.size()) {
        inputs_.clear();
        first_input_ = 0;
    } else if (first_input_ >= held_keys) {
        inputs_.erase(inputs_.begin(), inputs_.begin() + static_cast<std::ptrdiff_t>(first_input_));
        first_input_ = 0;
    }
    if (taken && title_until_ms_ != 0 && now_ms() >= title_until_ms_) {
        title_until_ms_ = 0;
        write_all(title_sequence(title_));
    }
}

std::optional<HostAction> TerminalHost::pointer_action(const MouseReport& mouse) const {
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
    PicturePixel pixel = renderer_->picture_pixel(mouse.column - 1, mouse.row - 1);
    if (pixel_reports_) {
        if (const auto at = renderer_->picture_pixel_at(mouse.column - 1, mouse.row - 1)) {
            pixel = *at;
        }
    }
    return HostAction{kind, static_cast<std::int16_t>(pixel.x), static_cast<std::int16_t>(pixel.y)};
}

void TerminalHost::close_help() {
    if (!help_shown_) {
        return;
    }
    help_shown_ = false;
    // The picture whole, where the help lay over it.
    renderer_->redraw_all();
    drawn_ = false;
}

PumpResult TerminalHost::pump(const Screen& screen, Keyboard& keyboard) {
    if (closed_ || apply_signal(keyboard) == PumpResult::quit) {
        return PumpResult::quit;
    }
    follow_job_control();
    if (take_size_change()) {
        resize();
    }
    if (wait(0) == Wait::closed) {
        return PumpResult::quit;
    }
    hand_over(keyboard);
    if (!drawn_ || screen.revision() != shown_revision_ || help_changed_) {
        draw(screen);
        return closed_ ? PumpResult::quit : PumpResult::keep_running;
    }
    if (keyboard.has_keys()) {
        return PumpResult::keep_running;
    }
    // Nothing to do and nothing changed: a pass with no key would change
    // nothing either, so sleep until a key or a signal comes. Only a lone
    // Esc, which may start a sequence, sets a time limit.
    if (wait(decoder_.wait_ms(now_ms())) == Wait::closed) {
        return PumpResult::quit;
    }
    hand_over(keyboard);
    return apply_signal(keyboard);
}

void TerminalHost::wait_for_key(const Screen& screen, Keyboard& /*keyboard*/) {
    close_help();
    holding_closing_click_ = false;
    draw(screen);
    // Keys in the pause may still come from the break itself and are
    // dropped; a signal or a closed terminal ends the wait at once, as any
    // key does.
    // Ctrl+Z or SIGTSTP stops the program here too, and the message is
    // drawn again once it goes on.
    const std::uint64_t pause_end = now_ms() + break_pause_ms;
    for (std::uint64_t now = now_ms(); now < pause_end; now = now_ms()) {
        const Wait waited = wait(static_cast<int>(pause_end - now));
        if (waited == Wait::closed || take_signal() != HostSignal::none) {
            return;
        }
        bool redraw = follow_job_control();
        // Ctrl+Z is no bounce of the break: it stops the program here too.
        for (; first_input_ < inputs_.size(); ++first_input_) {
            if (is_suspend(inputs_[first_input_])) {
                suspend(true);
                redraw = true;
            }
        }
        // After a stop no key can still come from the break: the pause is
        // over.
        if (redraw) {
            draw(screen);
            break;
        }
    }
    drop_inputs();
    for (;;) {
        const Wait waited = wait(decoder_.wait_ms(now_ms()));
        if (waited == Wait::closed || take_signal() != HostSignal::none) {
            drop_inputs();
            return;
        }
        bool redraw = follow_job_control();
        // A click answers as a key does; the mouse moving or a button
        // coming up does not.
        for (; waiting_inputs() != 0; ++first_input_) {
            const TerminalInput& input = inputs_[first_input_];
            if (is_suspend(input)) {
                suspend(true);
                redraw = true;
            } else if (answers(input)) {
                drop_inputs();
                return;
            }
        }
        if (take_size_change()) {
            resize();
            redraw = true;
        }
        if (redraw) {
            draw(screen);
        }
    }
}

void TerminalHost::restore_display() {
    if (!raw_) {
        return;
    }
    if (give_back() || ::isatty(STDERR_FILENO) != 1) {
        return;
    }
    // The terminal takes nothing: what the program still says on standard
    // error, the same terminal, is dropped rather than waited for for ever.
    const int quiet = open_without_blocking(STDERR_FILENO);
    if (quiet >= 0) {
        ::dup2(quiet, STDERR_FILENO);
        ::close(quiet);
    }
}

void TerminalHost::report(std::string_view message) {
    // Standard error would write over the picture: the title says it, and
    // the program repeats it once the terminal is back.
    write_all(title_sequence(message));
    title_until_ms_ = now_ms() + static_cast<std::uint64_t>(title_message_ms);
}

}  // namespace

bool terminal_available() {
    return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1;
}

std::string terminal_problem() {
    const bool input = ::isatty(STDIN_FILENO) == 1;
    const bool output = ::isatty(STDOUT_FILENO) == 1;
    if (!input && !output) {
        return "neither standard input nor standard output is a terminal";
    }
    if (!input) {
        return "standard input is not a terminal";
    }
    if (!output) {
        return "standard output is not a terminal";
    }
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        return "TERM is not set, so nothing says that the terminal can move its cursor";
    }
    if (std::strcmp(term, "dumb") == 0) {
        return "TERM is dumb: the terminal cannot move its cursor";
    }
    return {};
}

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
