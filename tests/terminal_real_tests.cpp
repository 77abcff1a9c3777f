// linesketch in the real terminals Debian ships, where they are installed:
// xterm as a VT340 and mlterm, each in a window on a private Xvfb display,
// read back pixel for pixel and compared with the headless screen of the
// same keys.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/palette.h"
#include "platform/screen.h"
#include "support/png_reader.h"
#include "support/process.h"

namespace linesketch {
namespace {

namespace fs = std::filesystem;

using testing::TemporaryDirectory;

// The terminals' background, which no colour of the picture is.
constexpr Rgb background = {0x20, 0x40, 0x60};

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const fs::path candidate = fs::path(folders.substr(start, end - start)) / program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// A binary PPM file as window_pixels.py writes it.
struct WindowPixels {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

std::optional<WindowPixels> read_ppm(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    WindowPixels image;
    int maximum = 0;
    if (!(in >> magic >> image.width >> image.height >> maximum) || magic != "P6" ||
        maximum != 255 || in.get() != '\n') {
        return std::nullopt;
    }
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (Rgb& pixel : image.pixels) {
        pixel.r = static_cast<std::uint8_t>(in.get());
        pixel.g = static_cast<std::uint8_t>(in.get());
        pixel.b = static_cast<std::uint8_t>(in.get());
    }
    return in ? std::optional(image) : std::nullopt;
}

// Where the picture stands in the window: the box of every pixel that is
// not the terminal's background. The terminal's own cursor is hidden.
struct PictureBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

PictureBox picture_box(const WindowPixels& window) {
    int left = window.width;
    int top = window.height;
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < window.height; ++y) {
        for (int x = 0; x < window.width; ++x) {
            if (window.at(x, y) != background) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

// A colour as a sixel colour register holds it, in whole percent, and back.
Rgb through_percent(Rgb colour) {
    const auto level = [](std::uint8_t v) {
        const int percent = (v * 100 + 127) / 255;
        return static_cast<std::uint8_t>((percent * 255 + 50) / 100);
    };
    return {level(colour.r), level(colour.g), level(colour.b)};
}

bool near(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
}

struct RealTerminalCase {
    const char* name;
    const char* terminal;  // xterm or mlterm
    int columns;
    int rows;
    std::vector<std::string> typed;  // xdotool's key names
    std::string script;              // the same keys as a key script
    int scale;                       // the picture's, in that window
};

void PrintTo(const RealTerminalCase& c, std::ostream* out) {
    *out << c.name;
}

// A house of five segments from the centre, then one taken back with Alt+U.
const std::vector<std::string> house_keys = {
    "Left",  "Left",  "Left",  "Left",  "Down",  "Down",  "space", "Up",    "Up",
    "Up",    "Up",    "space", "space", "Right", "Right", "Right", "Right", "Right",
    "Right", "Right", "Right", "space", "space", "Down",  "Down",  "Down",  "Down",
    "space", "space", "Left",  "Left",  "Left",  "Left",  "Left",  "Left",  "Left",
    "Left",  "space", "space", "Up",    "Up",    "Right", "Right", "space", "alt+u"};
const std::string house_script =
    "Left*4 Down*2 Space Up*4 Space Space Right*8 Space Space Down*4 Space Space Left*8 Space "
    "Space Up*2 Right*2 Space undo";

class TerminalRealTest : public ::testing::TestWithParam<RealTerminalCase> {
  protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "xdotool", "python3", GetParam().terminal}) {
            if (!on_path(program)) {
                GTEST_SKIP() << program << " is not installed (scripts/install-deps test)";
            }
        }
    }

    // The window's pixels after the keys, and the headless screen of the
    // same keys.
    void run(WindowPixels& window, testing::IndexedImage& screen) {
        const RealTerminalCase& c = GetParam();
        std::vector<std::string> command = {LINESKETCH_SOURCE_DIR "/scripts/with-xvfb",
                                            "/bin/sh",
                                            LINESKETCH_SOURCE_DIR
                                            "/tests/support/terminal_window.sh",
                                            LINESKETCH_BINARY,
                                            c.terminal,
                                            std::to_string(c.columns),
                                            std::to_string(c.rows)};
        command.insert(command.end(), c.typed.begin(), c.typed.end());
        const auto shown =
            testing::run_process(command, directory.path(), {}, {"XVFB_SCREEN=2400x1400x24"});
        ASSERT_EQ(shown.status, 0) << shown.out << shown.err;
        ASSERT_EQ(shown.out, "linesketch exited with 0\n")
            << shown.err << testing::read_file(directory.path() / "err.txt");
        const auto pixels = read_ppm(directory.path() / "window.ppm");
        ASSERT_TRUE(pixels);
        window = *pixels;
        testing::write_file(directory.path() / "keys.txt", c.script);
        const auto played = testing::run_process(
            {LINESKETCH_BINARY, "--headless", "--keys", "keys.txt", "--screenshot", "shot.png"},
            directory.path());
        ASSERT_EQ(played.status, 0) << played.err;
        const auto shot = testing::read_indexed_png(directory.path() / "shot.png");
        ASSERT_TRUE(shot);
        screen = *shot;
    }

    TemporaryDirectory directory;
};

// The whole picture shows where the program put it, at the scale it chose
// within what the terminal shows, every pixel in the screen's colour as a
// sixel register holds it; no pixel inside it is the terminal's background.
TEST_P(TerminalRealTest, ShowsTheHeadlessScreenPixelForPixel) {
    const RealTerminalCase& c = GetParam();
    WindowPixels window;
    testing::IndexedImage screen;
    run(window, screen);
    if (HasFatalFailure()) {
        return;
    }
    const PictureBox box = picture_box(window);
    EXPECT_EQ(box.width, Screen::width * c.scale) << c.name;
    // Below the picture, black up to whole sixel rows.
    EXPECT_GE(box.height, Screen::height * c.scale) << c.name;
    EXPECT_LE(box.height, Screen::height * c.scale + 5) << c.name;
    if (box.width != Screen::width * c.scale) {
        return;
    }
    int background_pixels = 0;
    int wrong = 0;
    std::string first_wrong;
    for (int y = 0; y < Screen::height * c.scale; ++y) {
        for (int x = 0; x < Screen::width * c.scale; ++x) {
            const Rgb shown = window.at(box.left + x, box.top + y);
            const std::uint8_t index =
                screen.indices[static_cast<std::size_t>(y / c.scale) * Screen::width +
                               static_cast<std::size_t>(x / c.scale)];
            const Rgb wanted = through_percent(screen.palette[index]);
            background_pixels += shown == background ? 1 : 0;
            if (!near(shown, wanted) && wrong++ == 0) {
                first_wrong = "at " + std::to_string(x) + ", " + std::to_string(y) + ": " +
                              std::to_string(shown.r) + " " + std::to_string(shown.g) + " " +
                              std::to_string(shown.b) + " for " + std::to_string(wanted.r) + " " +
                              std::to_string(wanted.g) + " " + std::to_string(wanted.b);
            }
        }
    }
    EXPECT_EQ(background_pixels, 0) << c.name;
    EXPECT_EQ(wrong, 0) << c.name << ", the first " << first_wrong;
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalRealTest,
    ::testing::Values(
        // 1296 x 884 pixels in xterm's cells of 6 x 13: scale 4 would be
        // larger than the 1000 x 1000 pixels xterm shows at most.
        RealTerminalCase{"xterm_216x68", "xterm", 216, 68, house_keys, house_script, 3},
        RealTerminalCase{"mlterm_160x50", "mlterm", 160, 50, house_keys, house_script, 4}),
    [](const ::testing::TestParamInfo<RealTerminalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace linesketch
