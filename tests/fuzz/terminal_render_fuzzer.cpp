// Draws random screens (points and lines in any of the 256 colours, text,
// clears, whole blocks changed at once) into terminals of any size and cell
// size, through the renderer the terminal host would choose or any text
// mode, rendering after random changes as the host does, and reads what was
// written back with the tests' terminal emulator. That must be the screen:
// no problem a terminal would have (scrolling, a stray byte, an image past
// the window), nothing written when nothing changed, the renders one after
// another show what one render of the last screen shows, and the pixels are
// the screen's own where the mode shows every pixel (kitty and sixel at the
// largest scale that fits, full cells, half cells of a screen without text),
// never a colour the screen does not hold elsewhere. An input whose first
// byte is odd encodes a random image with the sixel encoder instead, which
// must decode to that image. Anything else aborts.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz_input.h"
#include "hosts/terminal/sixel_encoder.h"
#include "hosts/terminal/terminal_renderer.h"
#include "platform/palette.h"
#include "platform/screen.h"
#include "support/terminal_decoder.h"

namespace {

using linesketch::Rgb;
using linesketch::Screen;
using linesketch::TerminalFeatures;
using linesketch::TerminalMode;
using linesketch::TerminalRenderer;
using linesketch::TerminalSize;
using linesketch::fuzzing::Choices;
using linesketch::fuzzing::fail;
using linesketch::testing::RgbImage;
using linesketch::testing::TerminalEmulator;

constexpr std::string_view reset = "\x1b[0m";

Rgb palette_colour(int index) {
    return linesketch::default_palette()[static_cast<std::size_t>(index)];
}

// A colour as sixel carries it: each level in whole percent, rounded to
// nearest, and back.
Rgb in_percent(Rgb colour) {
    const auto level = [](std::uint8_t v) {
        const long percent = std::lround(v * 100.0 / 255.0);
        return static_cast<std::uint8_t>((percent * 255 + 50) / 100);
    };
    return {level(colour.r), level(colour.g), level(colour.b)};
}

// The colour each palette index shows in the mode.
std::array<Rgb, 256> shown_colours(TerminalMode mode, const TerminalFeatures& features) {
    std::array<Rgb, 256> shown{};
    for (int index = 0; index < 256; ++index) {
        const Rgb colour = palette_colour(index);
        switch (mode) {
            case TerminalMode::kitty:
                shown[static_cast<std::size_t>(index)] = colour;
                break;
            case TerminalMode::sixel:
                shown[static_cast<std::size_t>(index)] = in_percent(colour);
                break;
            default:
                shown[static_cast<std::size_t>(index)] =
                    features.truecolor
                        ? colour
                        : linesketch::xterm_colour(linesketch::nearest_xterm_colour(colour));
                break;
        }
    }
    return shown;
}

struct RgbOrder {
    bool operator()(const Rgb& a, const Rgb& b) const {
        return std::tie(a.r, a.g, a.b) < std::tie(b.r, b.g, b.b);
    }
};

bool is_graphics(TerminalMode mode) {
    return mode == TerminalMode::kitty || mode == TerminalMode::sixel;
}

// A terminal of the size; the text modes draw no pixels, so that its cells
// need none of their own there.
TerminalEmulator emulator_for(const TerminalSize& size, TerminalMode mode) {
    if (!is_graphics(mode)) {
        return TerminalEmulator(size.columns, size.rows, 1, 1);
    }
    if (size.pixel_width > 0 && size.pixel_height > 0 && size.columns > 0 && size.rows > 0) {
        return TerminalEmulator(size.columns, size.rows, size.pixel_width / size.columns,
                                size.pixel_height / size.rows);
    }
    return TerminalEmulator(size.columns, size.rows);
}

void check_no_problems(const TerminalEmulator& terminal) {
    if (!terminal.problems().empty()) {
        fail("the terminal would not show what the renderer meant: " + terminal.problems().front());
    }
}

// The scale the graphics modes draw at: the largest of 1 to 4 at which the
// picture fits the window's whole cells, all of it for kitty, all but the
// last row, in whole sixel rows, for sixel; 1 where the terminal does not
// tell its pixels.
int graphics_scale(TerminalMode mode, const TerminalSize& size) {
    if (size.pixel_width <= 0 || size.pixel_height <= 0) {
        return 1;
    }
    const int cell_width = size.pixel_width / size.columns;
    const int cell_height = size.pixel_height / size.rows;
    for (int scale = 4; scale > 1; --scale) {
        const bool wide = 320 * scale <= size.columns * cell_width;
        const bool high = mode == TerminalMode::kitty
                              ? 200 * scale <= size.rows * cell_height
                              : (200 * scale + 5) / 6 * 6 <= (size.rows - 1) * cell_height;
        if (wide && high) {
            return scale;
        }
    }
    return 1;
}

// The pooled colour of a block in the half and compact cells: the cursor
// (light red), then the start point (light blue), then segments (light
// green), then the brightest, the lower index on a tie; black where the
// block is empty.
int pooled(const Screen::Pixels& pixels, int x0, int x1, int y0, int y1) {
    static const auto ranks = [] {
        std::array<std::tuple<int, long, int>, 256> r{};
        for (int index = 0; index < 256; ++index) {
            const Rgb c = palette_colour(index);
            const int tier = index == 12 ? 3 : index == 9 ? 2 : index == 10 ? 1 : 0;
            r[static_cast<std::size_t>(index)] = {tier, 299L * c.r + 587L * c.g + 114L * c.b,
                                                  -index};
        }
        return r;
    }();
    int best = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const int index =
                pixels[static_cast<std::size_t>(y) * Screen::width + static_cast<std::size_t>(x)];
            if (ranks[static_cast<std::size_t>(index)] > ranks[static_cast<std::size_t>(best)]) {
                best = index;
            }
        }
    }
    return best;
}

bool holds_text(const Screen& screen) {
    for (int row = 1; row <= Screen::text_rows; ++row) {
        for (int column = 1; column <= Screen::text_columns; ++column) {
            const auto cell = screen.text_cell(row, column);
            if (cell && cell->code != ' ') {
                return true;
            }
        }
    }
    return false;
}

// Whether what the terminal shows is the screen, as far as the mode shows
// it.
void check_shows_screen(const TerminalEmulator& terminal, const Screen& screen, TerminalMode mode,
                        const TerminalFeatures& features, const TerminalSize& size) {
    const std::array<Rgb, 256> shown = shown_colours(mode, features);
    const Screen::Pixels& pixels = screen.pixels();
    const auto want = [&](int x, int y) {
        return shown[pixels[static_cast<std::size_t>(y) * Screen::width +
                            static_cast<std::size_t>(x)]];
    };
    if (mode == TerminalMode::kitty || mode == TerminalMode::sixel) {
        const int scale = graphics_scale(mode, size);
        const RgbImage picture = terminal.picture();
        const int height = mode == TerminalMode::sixel ? (200 * scale + 5) / 6 * 6 : 200 * scale;
        if (picture.width < 320 * scale || picture.height < height) {
            fail("the window is smaller than the picture its mode was chosen for");
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < 320 * scale; ++x) {
                const Rgb expected = y < 200 * scale ? want(x / scale, y / scale) : Rgb{};
                if (!picture.painted[picture.index(x, y)] || picture.at(x, y) != expected) {
                    fail(
                        "a pixel of the graphics is not the screen's at the largest scale that "
                        "fits");
                }
            }
        }
        return;
    }
    const RgbImage halves = linesketch::testing::cells_to_halves(terminal.grid());
    if (mode == TerminalMode::full || (mode == TerminalMode::half && !holds_text(screen))) {
        const int block = mode == TerminalMode::full ? 1 : 2;
        // Half cells stand in the middle of a larger terminal.
        const bool half = mode == TerminalMode::half;
        const int left = half ? std::max(0, (terminal.grid().columns - 160) / 2) : 0;
        const int top = half ? 2 * std::max(0, (terminal.grid().rows - 50) / 2) : 0;
        const int columns = std::min(halves.width - left, 320 / block);
        const int rows = std::min(halves.height - top, 200 / block);
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x) {
                const int index =
                    pooled(pixels, x * block, (x + 1) * block, y * block, (y + 1) * block);
                if (halves.at(left + x, top + y) != shown[static_cast<std::size_t>(index)]) {
                    fail(mode == TerminalMode::full
                             ? "a full cell's half is not its pixel"
                             : "a half cell's half is not the first colour of its block by rank");
                }
            }
        }
        return;
    }
    // Elsewhere blocks are pooled and text is printed: every colour shown is
    // one the screen holds, or black.
    std::set<Rgb, RgbOrder> held = {Rgb{}};
    std::array<bool, 256> used{};
    for (const std::uint8_t index : pixels) {
        used[index] = true;
    }
    for (std::size_t index = 0; index < used.size(); ++index) {
        if (used[index]) {
            held.insert(shown[index]);
        }
    }
    for (int row = 0; row < terminal.grid().rows; ++row) {
        for (int column = 0; column < terminal.grid().columns; ++column) {
            const auto& cell = terminal.grid().at(row, column);
            if (!held.contains(cell.background) ||
                (cell.code != U' ' && !held.contains(cell.foreground))) {
                fail("a cell shows a colour the screen does not hold");
            }
        }
    }
}

// Whether two terminals look the same: cells by character and background,
// and by foreground where a character shows it; the graphics pixel by pixel.
void check_same_view(const TerminalEmulator& got, const TerminalEmulator& want, bool graphics) {
    const auto& a = got.grid().cells;
    const auto& b = want.grid().cells;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].code != b[i].code || a[i].background != b[i].background ||
            (a[i].code != U' ' && a[i].foreground != b[i].foreground)) {
            fail("the renders one after another show other cells than one render of the screen");
        }
    }
    if (graphics && got.picture().pixels != want.picture().pixels) {
        fail("the renders one after another show other graphics than one render of the screen");
    }
}

void check_pointer(const TerminalRenderer& renderer, Choices& choices) {
    for (int i = 0; i < 4; ++i) {
        const int column = static_cast<int>(choices.upto(2000)) - 100;
        const int row = static_cast<int>(choices.upto(2000)) - 100;
        const auto at = renderer.picture_pixel(column, row);
        const auto pixel = renderer.picture_pixel_at(column * 7, row * 13);
        if (at.x < 0 || at.x >= 320 || at.y < 0 || at.y >= 200 ||
            (pixel && (pixel->x < 0 || pixel->x >= 320 || pixel->y < 0 || pixel->y >= 200))) {
            fail("a click on the terminal points off the picture");
        }
    }
}

TerminalSize terminal_size(Choices& choices, const TerminalFeatures& features) {
    TerminalSize size;
    if (choices.flip()) {
        // Small terminals, and those near the modes' thresholds.
        size.columns = static_cast<int>(choices.upto(330));
        size.rows = static_cast<int>(choices.upto(110));
    } else {
        size.columns = static_cast<int>(choices.upto(400));
        size.rows = static_cast<int>(choices.upto(200));
    }
    if (choices.flip() && size.columns > 0 && size.rows > 0) {
        // Cells of any size, the window's pixels at most 1400 x 1000: past
        // that the scale stays at 4.
        const int cell_width =
            1 + static_cast<int>(choices.upto(std::max(0, 1400 / size.columns - 1)) % 24);
        const int cell_height =
            1 + static_cast<int>(choices.upto(std::max(0, 1000 / size.rows - 1)) % 40);
        // A margin beyond the whole cells, less than a cell.
        size.pixel_width =
            size.columns * cell_width + static_cast<int>(choices.below(cell_width == 1 ? 1 : 2));
        size.pixel_height =
            size.rows * cell_height + static_cast<int>(choices.below(cell_height == 1 ? 1 : 2));
    }
    if (size.pixel_width == 0 && (features.kitty_graphics || features.sixel)) {
        // The graphics take cells of 8 x 16 pixels then, and so does the
        // emulator: at most 1400 x 1000 pixels again.
        size.columns = std::min(size.columns, 175);
        size.rows = std::min(size.rows, 62);
    }
    return size;
}

void change_screen(Screen& screen, Choices& choices) {
    const auto colour = [&] {
        // Mostly the editor's own colours.
        return static_cast<int>(choices.flip() ? choices.below(16) : choices.byte());
    };
    switch (choices.below(8)) {
        case 0:
        case 1:
        case 2:
            screen.plot_point(static_cast<float>(choices.upto(330)) - 5,
                              static_cast<float>(choices.upto(210)) - 5, colour());
            return;
        case 3:
            screen.plot_line(static_cast<float>(choices.upto(319)),
                             static_cast<float>(choices.upto(199)),
                             static_cast<float>(choices.upto(319)),
                             static_cast<float>(choices.upto(199)), colour());
            return;
        case 4: {
            screen.locate(1 + static_cast<int>(choices.below(25)),
                          1 + static_cast<int>(choices.below(40)));
            screen.set_text_color(colour());
            std::string text(choices.below(41), ' ');
            for (char& c : text) {
                c = static_cast<char>(32 + choices.below(95));
            }
            screen.write_text(text, choices.flip());
            return;
        }
        case 5: {
            // A block of pixels at once, as the break or a clear changes many.
            const int x0 = static_cast<int>(choices.upto(319));
            const int y0 = static_cast<int>(choices.upto(199));
            const int w = 1 + static_cast<int>(choices.upto(80));
            const int h = 1 + static_cast<int>(choices.upto(60));
            const int c = colour();
            for (int y = y0; y < std::min(y0 + h, 200); ++y) {
                for (int x = x0; x < std::min(x0 + w, 320); ++x) {
                    screen.plot_point(static_cast<float>(x), static_cast<float>(y), c);
                }
            }
            return;
        }
        case 6:
            if (choices.below(4) == 0) {
                screen.clear_screen();
            }
            return;
        default: {
            // The editor's canvas: the grid of dots.
            for (int y = 5; y <= 195; y += 5) {
                for (int x = 5; x <= 315; x += 5) {
                    screen.plot_point(static_cast<float>(x), static_cast<float>(y), 8);
                }
            }
            return;
        }
    }
}

void play_renderer(Choices& choices) {
    const unsigned bits = choices.byte();
    const TerminalFeatures features{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
    const TerminalSize size = terminal_size(choices, features);
    // The host's choice, or any text mode, which works at any size.
    TerminalMode mode = linesketch::choose_terminal_mode(features, size);
    if ((bits & 8) != 0) {
        static constexpr TerminalMode text_modes[] = {TerminalMode::full, TerminalMode::half,
                                                      TerminalMode::compact};
        mode = text_modes[(bits >> 4) % 3];
    }
    const auto renderer = linesketch::make_terminal_renderer(mode, features, size);
    if (renderer->mode() != mode) {
        fail("a renderer of another mode than the one asked for");
    }
    Screen screen;
    screen.enter_graphics_mode();
    TerminalEmulator terminal = emulator_for(size, mode);
    std::uint64_t shown_revision = 0;
    bool drawn = false;
    for (int step = 0; step < 48 && !choices.done(); ++step) {
        const unsigned what = choices.below(16);
        if (what == 0) {
            // The terminal resized or cleared: drawn again from nothing.
            renderer->redraw_all();
            terminal = emulator_for(size, mode);
            drawn = false;
        } else if (what < 12) {
            change_screen(screen, choices);
            continue;
        }
        std::string out;
        renderer->render(screen, out);
        if (!out.empty() && !out.ends_with(reset)) {
            fail("a render that does not end with the SGR reset");
        }
        if (drawn && screen.revision() == shown_revision && !out.empty()) {
            fail("a render of a screen that did not change writes something");
        }
        terminal.feed(out);
        check_no_problems(terminal);
        shown_revision = screen.revision();
        drawn = true;
    }
    std::string out;
    renderer->render(screen, out);
    terminal.feed(out);
    check_no_problems(terminal);
    // One render of the screen on a terminal of its own.
    const auto fresh = linesketch::make_terminal_renderer(mode, features, size);
    std::string whole;
    fresh->render(screen, whole);
    TerminalEmulator once = emulator_for(size, mode);
    once.feed(whole);
    check_no_problems(once);
    if (whole.empty() != (size.columns <= 0 || size.rows <= 0)) {
        fail("a first render writes nothing on a terminal with cells, or something on one without");
    }
    check_same_view(terminal, once, is_graphics(mode));
    check_shows_screen(once, screen, mode, features, size);
    check_pointer(*renderer, choices);
}

// A random image through the sixel encoder and back.
void play_sixel(Choices& choices) {
    const int width = static_cast<int>(choices.upto(400));
    const int height = static_cast<int>(choices.upto(40));
    std::vector<std::int16_t> pixels(static_cast<std::size_t>(width) *
                                     static_cast<std::size_t>(height));
    // Runs of a colour, as line art has, some left unpainted.
    for (std::size_t i = 0; i < pixels.size();) {
        const auto colour = static_cast<std::int16_t>(
            choices.below(8) == 0 ? -1 : static_cast<int>(choices.byte()));
        const std::size_t run = 1 + choices.below(64);
        for (std::size_t k = 0; k < run && i < pixels.size(); ++k, ++i) {
            pixels[i] = colour;
        }
    }
    std::string out;
    linesketch::append_sixel(out, pixels.data(), width, height, linesketch::default_palette());
    if (width == 0 || height == 0) {
        if (!out.empty()) {
            fail("an empty image encoded as something");
        }
        return;
    }
    if (!out.starts_with("\x1bP") || !out.ends_with("\x1b\\")) {
        fail("a sixel image that is no DCS string");
    }
    std::vector<std::string> problems;
    const auto image = linesketch::testing::decode_sixel(
        std::string_view(out).substr(2, out.size() - 4), problems);
    if (!problems.empty()) {
        fail("a sixel image the decoder cannot read: " + problems.front());
    }
    if (image.raster_width != width || image.raster_height != height || image.image.width < width ||
        image.image.height < height) {
        fail("a sixel image of another size");
    }
    for (int y = 0; y < image.image.height; ++y) {
        for (int x = 0; x < image.image.width; ++x) {
            const bool inside = x < width && y < height;
            const std::int16_t p =
                inside ? pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(x)]
                       : std::int16_t{-1};
            if (image.image.painted[image.image.index(x, y)] != (p >= 0)) {
                fail("a sixel image paints other pixels than its own");
            }
            if (p >= 0 && image.image.at(x, y) != in_percent(palette_colour(p))) {
                fail("a sixel pixel of another colour");
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Choices choices(data, size);
    if ((choices.byte() & 1) != 0) {
        play_sixel(choices);
    } else {
        play_renderer(choices);
    }
    return 0;
}
