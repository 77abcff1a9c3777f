#include "hosts/terminal/terminal_host.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hosts/terminal/terminal_keys.h"
#include "os/signals.h"

namespace linesketch {
namespace {

// How long the terminal may take to answer the start-up queries; one that
// never answers costs this once.
constexpr int probe_timeout_ms = 300;

// How long the break message stands before a key may answer it.
constexpr int break_pause_ms = 250;

// How long a message stays in the terminal's title before the next key puts
// the name back.
constexpr std::uint64_t title_message_ms = 4000;

// The kitty graphics query (image 31, one pixel, only asked about), then the
// primary device attributes, which every terminal answers and so ends the
// wait. A kitty reply starts with the query's image.
constexpr std::string_view probes =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
    "\x1b[c";
constexpr std::string_view kitty_reply = "\x1b_Gi=31;";

std::uint64_t now_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

bool write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

TerminalSize terminal_size() {
    TerminalSize size;
    winsize window{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 &&
        window.ws_row > 0) {
        size.columns = window.ws_col;
        size.rows = window.ws_row;
        size.pixel_width = window.ws_xpixel;
        size.pixel_height = window.ws_ypixel;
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
    std::string sequence = "\x1b]2;";
    for (const char c : title) {
        sequence += (c >= 32 && c <= 126) ? c : '?';
    }
    sequence += '\a';
    return sequence;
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
    enum class Wait { input, signal, timeout, closed };
    // Waits up to timeout_ms (-1: for ever) for bytes or a signal; bytes
    // read are fed to the key decoder.
    Wait wait(int timeout_ms);
    // Reads what is waiting without waiting; false once the terminal is gone.
    bool read_waiting();
    void draw(const Screen& screen);
    void resize();
    void hand_over(Keyboard& keyboard);

    termios saved_{};
    bool raw_ = false;
    bool closed_ = false;
    TerminalFeatures features_;
    TerminalSize size_;
    std::unique_ptr<TerminalRenderer> renderer_;
    std::uint64_t shown_revision_ = 0;
    bool drawn_ = false;
    std::string out_;
    TerminalKeyDecoder decoder_;
    std::vector<TerminalInput> inputs_;
    std::uint64_t title_until_ms_ = 0;
    std::string title_;
};

bool TerminalHost::open(const std::string& title, std::string& error) {
    title_ = title;
    if (::tcgetattr(STDIN_FILENO, &saved_) != 0) {
        error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
        return false;
    }
    termios raw = saved_;
    // Every byte as it comes, nothing echoed, no signals or flow control from
    // the line discipline: Ctrl+C, Ctrl+S and Enter are keys like any other.
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) {
        error = std::string("cannot put the terminal in raw mode: ") + std::strerror(errno);
        return false;
    }
    raw_ = true;
    // One round trip: the attributes' answer comes after the kitty reply, if
    // any, so it tells that everything has arrived.
    write_all(probe_queries());
    std::string answers;
    const std::uint64_t deadline = now_ms() + probe_timeout_ms;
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
    features_.truecolor = truecolor_named();
    // Keys typed during the probe are kept; the decoder drops the answers.
    decoder_.feed(answers, now_ms(), inputs_);
    // The alternate screen keeps the user's scrollback as it was; the
    // title stack gives the old title back at the end.
    write_all("\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[22;2t\x1b[2J" + title_sequence(title_));
    resize();
    return true;
}

void TerminalHost::resize() {
    size_ = terminal_size();
    renderer_ = make_terminal_renderer(choose_terminal_mode(features_, size_), features_, size_);
    drawn_ = false;
}

void TerminalHost::draw(const Screen& screen) {
    out_.clear();
    // A renderer is new after every resize and draws its first frame whole.
    if (!drawn_) {
        out_ += "\x1b[0m\x1b[2J";
    }
    renderer_->render(screen, out_);
    if (!write_all(out_)) {
        closed_ = true;
    }
    shown_revision_ = screen.revision();
    drawn_ = true;
}

bool TerminalHost::read_waiting() {
    char bytes[4096];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (got > 0) {
            decoder_.feed({bytes, static_cast<std::size_t>(got)}, now_ms(), inputs_);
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
}

TerminalHost::Wait TerminalHost::wait(int timeout_ms) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}};
    const int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout_ms);
    if (ready < 0) {
        return errno == EINTR ? Wait::signal : Wait::closed;
    }
    if (ready == 0) {
        decoder_.flush(now_ms(), inputs_);
        return Wait::timeout;
    }
    if (fds[1].fd >= 0 && fds[1].revents != 0) {
        clear_signal_wake();
        return Wait::signal;
    }
    if ((fds[0].revents & POLLIN) != 0) {
        return read_waiting() ? Wait::input : Wait::closed;
    }
    return Wait::closed;  // POLLHUP or POLLERR
}

void TerminalHost::hand_over(Keyboard& keyboard) {
    for (TerminalInput& input : inputs_) {
        if (input.kind == TerminalInput::Kind::break_key) {
            keyboard.press_break();
        } else {
            keyboard.press_key(input.key);
        }
    }
    if (!inputs_.empty() && title_until_ms_ != 0 && now_ms() >= title_until_ms_) {
        title_until_ms_ = 0;
        write_all(title_sequence(title_));
    }
    inputs_.clear();
}

PumpResult TerminalHost::pump(const Screen& screen, Keyboard& keyboard) {
    if (closed_ || apply_signal(keyboard) == PumpResult::quit) {
        return PumpResult::quit;
    }
    if (take_size_change()) {
        resize();
    }
    if (wait(0) == Wait::closed) {
        return PumpResult::quit;
    }
    hand_over(keyboard);
    if (!drawn_ || screen.revision() != shown_revision_) {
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
    draw(screen);
    // Keys in the pause may still come from the break itself and are
    // dropped; a signal or a closed terminal ends the wait at once, as any
    // key does.
    const std::uint64_t pause_end = now_ms() + break_pause_ms;
    for (std::uint64_t now = now_ms(); now < pause_end; now = now_ms()) {
        const Wait waited = wait(static_cast<int>(pause_end - now));
        if (waited == Wait::closed || take_signal() != HostSignal::none) {
            return;
        }
    }
    inputs_.clear();
    for (;;) {
        const Wait waited = wait(decoder_.wait_ms(now_ms()));
        if (waited == Wait::closed || take_signal() != HostSignal::none || !inputs_.empty()) {
            inputs_.clear();
            return;
        }
        if (take_size_change()) {
            resize();
            draw(screen);
        }
    }
}

void TerminalHost::restore_display() {
    if (!raw_) {
        return;
    }
    raw_ = false;
    std::string restore = "\x1b[0m";
    if (features_.kitty_graphics) {
        restore += "\x1b_Ga=d,q=2\x1b\\";  // every image we placed
    }
    restore += "\x1b[23;2t\x1b[?7h\x1b[?25h\x1b[?1049l";
    write_all(restore);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
}

void TerminalHost::report(std::string_view message) {
    // Standard error would write over the picture: the title says it, and
    // the program repeats it once the terminal is back.
    write_all(title_sequence(message));
    title_until_ms_ = now_ms() + title_message_ms;
}

}  // namespace

bool terminal_available() {
    return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1;
}

std::unique_ptr<Host> open_terminal(const std::string& title, std::string& error) {
    if (!terminal_available()) {
        error = "standard input and output are not a terminal";
        return nullptr;
    }
    auto host = std::make_unique<TerminalHost>();
    if (!host->open(title, error)) {
        return nullptr;
    }
    return host;
}

std::string_view probe_queries() {
    return probes;
}

ProbeAnswers parse_probe_answers(std::string_view bytes) {
    ProbeAnswers answers;
    // The kitty reply: ESC _ G i=31 ; OK ESC \ (or an error text instead of OK).
    const std::size_t kitty = bytes.find(kitty_reply);
    if (kitty != std::string_view::npos) {
        const std::size_t text = kitty + kitty_reply.size();
        const std::size_t end = bytes.find("\x1b\\", text);
        answers.kitty_graphics =
            end != std::string_view::npos && bytes.substr(text, end - text) == "OK";
    }
    // The primary device attributes: ESC [ ? n ; n ; ... c
    for (std::size_t start = bytes.find("\x1b[?"); start != std::string_view::npos;
         start = bytes.find("\x1b[?", start + 1)) {
        std::size_t end = start + 3;
        while (end < bytes.size() &&
               (std::isdigit(static_cast<unsigned char>(bytes[end])) != 0 || bytes[end] == ';')) {
            ++end;
        }
        if (end >= bytes.size() || bytes[end] != 'c') {
            continue;
        }
        answers.complete = true;
        std::string_view parameters = bytes.substr(start + 3, end - start - 3);
        while (!parameters.empty()) {
            const std::size_t semicolon = parameters.find(';');
            if (parameters.substr(0, semicolon) == "4") {
                answers.sixel = true;
            }
            parameters.remove_prefix(semicolon == std::string_view::npos ? parameters.size()
                                                                         : semicolon + 1);
        }
        break;
    }
    return answers;
}

}  // namespace linesketch
