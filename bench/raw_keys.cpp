// The least a terminal program can do for a key: raw mode, and for each
// read one short write that moves the cursor and prints the byte, so that
// the pane changes. The floor under bench/terminal_latency.py's figures.
// Esc (a lone byte 27) ends it.
#include <termios.h>
#include <unistd.h>

#include <cstdio>

int main() {
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) {
        std::perror("raw_keys: tcgetattr");
        return 1;
    }
    termios raw = saved;
    ::cfmakeraw(&raw);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    unsigned column = 0;
    for (;;) {
        char bytes[64];
        const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (got <= 0 || (got == 1 && bytes[0] == 27)) {
            break;
        }
        column = (column + 1) % 10;
        char out[16];
        const int length = std::snprintf(out, sizeof out, "\x1b[1;%uH%c", column + 1,
                                         static_cast<char>('0' + column));
        if (::write(STDOUT_FILENO, out, static_cast<std::size_t>(length)) < 0) {
            break;
        }
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return 0;
}
