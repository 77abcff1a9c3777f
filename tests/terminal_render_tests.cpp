#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "editor/host_actions.h"
#include "help/key_help.h"
#include "hosts/terminal/cell_clicks.h"
#include "hosts/terminal/sixel_encoder.h"
#include "hosts/terminal/terminal_help.h"
#include "hosts/terminal/terminal_renderer.h"
#include "platform/palette.h"
#include "platform/screen.h"
#include "support/named_case.h"
#include "support/session.h"
#include "support/terminal_decoder.h"

namespace linesketch {
namespace {

using testing::PrintTo;

using testing::RgbImage;
using testing::TerminalEmulator;

constexpr std::string_view reset = "\x1b[0m";

constexpr TerminalFeatures no_features{};
constexpr TerminalFeatures truecolor{false, false, true};
constexpr TerminalFeatures kitty{true, false, false};
constexpr TerminalFeatures sixel{false, true, false};

// A terminal of columns x rows cells of cell_width x cell_height pixels, or
// one that does not tell its pixels.
TerminalSize terminal(int columns, int rows, int cell_width = 0, int cell_height = 0) {
    return {columns, rows, columns * cell_width, rows * cell_height};
}

std::string describe(Rgb colour) {
    return "(" + std::to_string(colour.r) + ", " + std::to_string(colour.g) + ", " +
           std::to_string(colour.b) + ")";
}

Rgb palette_colour(int index) {
    return default_palette()[static_cast<std::size_t>(index)];
}

// A colour as sixel carries it: in whole percent.
Rgb in_percent(Rgb colour) {
    const auto level = [](std::uint8_t v) {
        return static_cast<std::uint8_t>((sixel_percent(v) * 255 + 50) / 100);
    };
    return {level(colour.r), level(colour.g), level(colour.b)};
}

Screen editor_screen(const std::string& script) {
    testing::Session session;
    session.play(script);
    return session.screen();
}

std::string render(TerminalRenderer& renderer, const Screen& screen) {
    std::string out;
    renderer.render(screen, out);
    return out;
}

TerminalEmulator emulator_for(const TerminalSize& size) {
    if (size.pixel_width > 0) {
        return TerminalEmulator(size.columns, size.rows, size.pixel_width / size.columns,
                                size.pixel_height / size.rows);
    }
    return TerminalEmulator(size.columns, size.rows);
}

// How many of the picture's first width x height pixels differ from the
// screen's at that scale, colour by colour through want; the first one in
// first_difference.
template <typename Want>
int picture_differences(const RgbImage& picture, const Screen& screen, int scale, Want want,
                        std::string& first_difference) {
    int differences = 0;
    for (int y = 0; y < Screen::height * scale; ++y) {
        for (int x = 0; x < Screen::width * scale; ++x) {
            const Rgb expected = want(screen.pixel(x / scale, y / scale));
            const Rgb shown = x < picture.width && y < picture.height ? picture.at(x, y) : Rgb{};
            if (shown != expected && differences++ == 0) {
                first_difference = "at (" + std::to_string(x) + ", " + std::to_string(y) +
                                   "): " + describe(shown) + " for " + describe(expected);
            }
        }
    }
    return differences;
}

// How many cells look different: by character and background, and by
// foreground where a character shows it (a space does not).
int view_differences(const testing::TerminalGrid& a, const testing::TerminalGrid& b) {
    int differences = 0;
    for (std::size_t i = 0; i < a.cells.size(); ++i) {
        const testing::TerminalCell& x = a.cells[i];
        const testing::TerminalCell& y = b.cells[i];
        if (x.code != y.code || x.background != y.background ||
            (x.code != U' ' && x.foreground != y.foreground)) {
            ++differences;
        }
    }
    return differences;
}

bool has_problems(const TerminalEmulator& terminal) {
    for (const std::string& problem : terminal.problems()) {
        ADD_FAILURE() << problem;
    }
    return !terminal.problems().empty();
}

// --- Choosing the mode ----------------------------------------------------

struct ChoiceCase {
    const char* name;
    TerminalFeatures features;
    TerminalSize size;
    TerminalMode expected;
};

class TerminalRenderChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(TerminalRenderChoice, TakesTheBestModeThatFits) {
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(mode_name(choose_terminal_mode(c.features, c.size)), mode_name(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, TerminalRenderChoice,
    ::testing::Values(
        ChoiceCase{"kitty_first", {true, true, true}, terminal(80, 24, 8, 16), TerminalMode::kitty},
        ChoiceCase{"kitty_assumes_8x16_cells", kitty, terminal(80, 24), TerminalMode::kitty},
        ChoiceCase{"kitty_just_fits", kitty, terminal(40, 13, 8, 16), TerminalMode::kitty},
        ChoiceCase{"kitty_too_low", kitty, terminal(40, 12, 8, 16), TerminalMode::compact},
        ChoiceCase{"kitty_too_narrow", kitty, terminal(39, 24, 8, 16), TerminalMode::compact},
        ChoiceCase{"kitty_and_sixel_too_small",
                   {true, true, false},
                   terminal(80, 24, 4, 8),
                   TerminalMode::compact},
        ChoiceCase{"sixel", sixel, terminal(80, 24, 8, 16), TerminalMode::sixel},
        // 204 padded rows above the last row of 16-pixel cells.
        ChoiceCase{"sixel_just_fits", sixel, terminal(40, 14, 8, 16), TerminalMode::sixel},
        ChoiceCase{"sixel_needs_a_row_below", sixel, terminal(40, 13, 8, 16),
                   TerminalMode::compact},
        ChoiceCase{"sixel_too_small_gives_half", sixel, terminal(200, 60, 1, 3),
                   TerminalMode::half},
        ChoiceCase{"sixel_larger_than_the_terminal_shows",
                   {false, true, false, 319, 1000},
                   terminal(80, 24, 8, 16),
                   TerminalMode::compact},
        ChoiceCase{"full", truecolor, terminal(320, 100), TerminalMode::full},
        ChoiceCase{"full_in_256_colours", no_features, terminal(400, 120), TerminalMode::full},
        ChoiceCase{"one_column_short_of_full", truecolor, terminal(319, 100), TerminalMode::half},
        ChoiceCase{"one_row_short_of_full", truecolor, terminal(320, 99), TerminalMode::half},
        ChoiceCase{"half", truecolor, terminal(160, 50), TerminalMode::half},
        ChoiceCase{"one_column_short_of_half", truecolor, terminal(159, 50), TerminalMode::compact},
        ChoiceCase{"one_row_short_of_half", truecolor, terminal(160, 49), TerminalMode::compact},
        ChoiceCase{"compact", truecolor, terminal(80, 24), TerminalMode::compact},
        ChoiceCase{"tiny", no_features, terminal(1, 1), TerminalMode::compact},
        ChoiceCase{"no_cells", kitty, terminal(0, 0), TerminalMode::compact}),
    testing::case_name);

TEST(TerminalRenderChoice, NamesEachMode) {
    const std::vector<std::pair<TerminalMode, std::string_view>> names = {
        {TerminalMode::kitty, "kitty"},     {TerminalMode::sixel, "sixel"},
        {TerminalMode::full, "full"},       {TerminalMode::half, "half"},
        {TerminalMode::compact, "compact"},
    };
    for (const auto& [mode, name] : names) {
        EXPECT_EQ(mode_name(mode), name);
        EXPECT_EQ(make_terminal_renderer(mode, truecolor, terminal(80, 24, 8, 16))->mode(), mode);
    }
}

// --- 256 colours ------------------------------------------------------------

struct XtermCase {
    const char* name;
    Rgb colour;
    int expected;
};

TEST(TerminalRenderColours, TakesTheNearestCubeOrGreyEntry) {
    // Worked out by hand: the cube's levels are 0, 95, 135, 175, 215, 255,
    // the greys 8, 18, ..., 238.
    const std::vector<XtermCase> cases = {
        {"black", {0, 0, 0}, 16},
        {"white", {255, 255, 255}, 231},
        {"dark grey is grey 88", {85, 85, 85}, 240},
        {"light grey is grey 168", {170, 170, 170}, 248},
        {"light red", {255, 85, 85}, 203},
        {"light blue", {85, 85, 255}, 63},
        {"light green", {85, 255, 85}, 83},
        {"blue", {0, 0, 170}, 19},
        {"brown", {170, 85, 0}, 130},
        {"yellow", {255, 255, 85}, 227},
        {"near grey 238", {240, 240, 240}, 255},
        {"near grey 8", {6, 6, 9}, 232},
    };
    for (const XtermCase& c : cases) {
        EXPECT_EQ(nearest_xterm_colour(c.colour), c.expected) << c.name;
    }
    EXPECT_EQ(xterm_colour(16), (Rgb{0, 0, 0}));
    EXPECT_EQ(xterm_colour(196), (Rgb{255, 0, 0}));
    EXPECT_EQ(xterm_colour(110), (Rgb{135, 175, 215}));
    EXPECT_EQ(xterm_colour(232), (Rgb{8, 8, 8}));
    EXPECT_EQ(xterm_colour(255), (Rgb{238, 238, 238}));
}

// --- Pictures exactly as the screen ----------------------------------------

// Segments, the start point, the cursor, the grid and the status line.
Screen busy_screen() {
    return editor_screen("Space Right*8 Space Down*6 Space Left*20 Up*3 Space Right*3");
}

TEST(TerminalRenderFull, ShowsEveryPixelInItsPaletteColour) {
    const Screen screen = busy_screen();
    for (const bool true_colour : {true, false}) {
        SCOPED_TRACE(true_colour ? "24-bit colour" : "256 colours");
        const TerminalFeatures features = true_colour ? truecolor : no_features;
        const auto renderer =
            make_terminal_renderer(TerminalMode::full, features, terminal(320, 100));
        const std::string out = render(*renderer, screen);
        EXPECT_TRUE(out.ends_with(reset));
        EXPECT_NE(out.find(true_colour ? "\x1b[38;2;" : "\x1b[38;5;"), std::string::npos);
        TerminalEmulator terminal(320, 100);
        terminal.feed(out);
        EXPECT_FALSE(has_problems(terminal));
        std::string first;
        const auto want = [&](int index) {
            const Rgb colour = palette_colour(index);
            return true_colour ? colour : xterm_colour(nearest_xterm_colour(colour));
        };
        EXPECT_EQ(picture_differences(testing::cells_to_pixels(terminal.grid(), 1, 1), screen, 1,
                                      want, first),
                  0)
            << first;
    }
}

struct ScaleCase {
    const char* name;
    TerminalMode mode;
    TerminalSize size;
    int scale;
    // The largest sixel image the terminal shows, each way; 0 where it does
    // not say.
    int sixel_most = 0;
};

class TerminalRenderGraphics : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(TerminalRenderGraphics, ShowsEveryPixelAtTheLargestScaleThatFits) {
    const ScaleCase& c = GetParam();
    const Screen screen = busy_screen();
    const bool is_sixel = c.mode == TerminalMode::sixel;
    TerminalFeatures features = is_sixel ? sixel : kitty;
    features.sixel_most_width = c.sixel_most;
    features.sixel_most_height = c.sixel_most;
    const auto renderer = make_terminal_renderer(c.mode, features, c.size);
    const std::string out = render(*renderer, screen);
    EXPECT_TRUE(out.ends_with(reset));
    TerminalEmulator terminal = emulator_for(c.size);
    terminal.feed(out);
    EXPECT_FALSE(has_problems(terminal));
    ASSERT_FALSE(terminal.drawn().empty());
    const TerminalEmulator::Drawn& image = terminal.drawn().back();
    EXPECT_EQ(image.x, 0);
    EXPECT_EQ(image.y, 0);
    EXPECT_EQ(image.width, Screen::width * c.scale);
    const int height = Screen::height * c.scale;
    // Sixel pads the picture to whole sixel rows instead of cutting it.
    EXPECT_EQ(image.height, is_sixel ? (height + 5) / 6 * 6 : height);
    std::string first;
    const auto want = [&](int index) {
        return is_sixel ? in_percent(palette_colour(index)) : palette_colour(index);
    };
    const RgbImage picture = terminal.picture();
    EXPECT_EQ(picture_differences(picture, screen, c.scale, want, first), 0) << first;
    if (is_sixel) {
        for (int y = height; y < image.height; ++y) {
            for (int x = 0; x < image.width; x += 7) {
                EXPECT_TRUE(picture.painted[picture.index(x, y)]);
                EXPECT_EQ(picture.at(x, y), Rgb{});
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scales, TerminalRenderGraphics,
    ::testing::Values(
        ScaleCase{"kitty_1", TerminalMode::kitty, terminal(40, 13, 8, 16), 1},
        ScaleCase{"kitty_1_in_80x24", TerminalMode::kitty, terminal(80, 24, 8, 16), 1},
        ScaleCase{"kitty_1_without_pixels", TerminalMode::kitty, terminal(80, 24), 1},
        ScaleCase{"kitty_2_by_height", TerminalMode::kitty, terminal(100, 25, 8, 16), 2},
        ScaleCase{"kitty_3_by_width", TerminalMode::kitty, terminal(100, 40, 10, 20), 3},
        ScaleCase{"sixel_1", TerminalMode::sixel, terminal(40, 14, 8, 16), 1},
        ScaleCase{"sixel_1_in_80x24", TerminalMode::sixel, terminal(80, 24, 8, 16), 1},
        ScaleCase{"sixel_1_without_pixels", TerminalMode::sixel, terminal(80, 24), 1},
        ScaleCase{"sixel_2_odd_cells", TerminalMode::sixel, terminal(70, 22, 10, 21), 2},
        ScaleCase{"sixel_3", TerminalMode::sixel, terminal(160, 50, 8, 16), 3},
        // xterm's own font in 216 x 68 cells, with and without its largest
        // graphic of 1000 x 1000 pixels.
        ScaleCase{"sixel_4_in_xterms_cells", TerminalMode::sixel, terminal(216, 68, 6, 13), 4},
        ScaleCase{"sixel_3_within_xterms_largest", TerminalMode::sixel, terminal(216, 68, 6, 13), 3,
                  1000}),
    testing::case_name);

// --- Redrawing what changed --------------------------------------------------

struct ModeCase {
    const char* name;
    TerminalMode mode;
    TerminalFeatures features;
    TerminalSize size;
    // Whether a change can be sent on its own: not without the cell size.
    bool partial = true;
};

const std::vector<ModeCase> mode_cases = {
    {"kitty_1", TerminalMode::kitty, kitty, terminal(40, 13, 8, 16)},
    {"kitty_2_odd_cells", TerminalMode::kitty, kitty, terminal(70, 22, 10, 21)},
    {"kitty_without_pixels", TerminalMode::kitty, kitty, terminal(80, 24), false},
    {"sixel_without_pixels", TerminalMode::sixel, sixel, terminal(80, 24), false},
    {"sixel_1", TerminalMode::sixel, sixel, terminal(40, 14, 8, 16)},
    {"sixel_2_odd_cells", TerminalMode::sixel, sixel, terminal(70, 22, 10, 21)},
    // Cells whose width is no multiple of the scale: a strip starts inside
    // a picture pixel.
    {"sixel_2_cells_7_wide", TerminalMode::sixel, sixel, terminal(100, 30, 7, 15)},
    {"sixel_3_cells_8_wide", TerminalMode::sixel, sixel, terminal(160, 50, 8, 16)},
    {"kitty_3_cells_7_wide", TerminalMode::kitty, kitty, terminal(140, 47, 7, 13)},
    {"full", TerminalMode::full, truecolor, terminal(320, 100)},
    {"full_256", TerminalMode::full, no_features, terminal(320, 100)},
    {"half", TerminalMode::half, truecolor, terminal(160, 50)},
    {"compact_80x24", TerminalMode::compact, truecolor, terminal(80, 24)},
    {"compact_80x24_256", TerminalMode::compact, no_features, terminal(80, 24)},
    {"compact_120x40", TerminalMode::compact, truecolor, terminal(120, 40)},
};

class TerminalRenderUpdate : public ::testing::TestWithParam<ModeCase> {
  protected:
    // What a terminal shows after these renders, one after another.
    TerminalEmulator shown(const std::vector<std::string>& renders) const {
        TerminalEmulator terminal = emulator_for(GetParam().size);
        for (const std::string& out : renders) {
            terminal.feed(out);
        }
        return terminal;
    }

    std::unique_ptr<TerminalRenderer> renderer() const {
        return make_terminal_renderer(GetParam().mode, GetParam().features, GetParam().size);
    }

    // The terminal after the renders shows what a first render of the screen
    // shows.
    void expect_shows(const std::vector<std::string>& renders, const Screen& screen) const {
        const auto fresh = renderer();
        const TerminalEmulator want = shown({render(*fresh, screen)});
        const TerminalEmulator got = shown(renders);
        EXPECT_FALSE(has_problems(got));
        EXPECT_EQ(view_differences(got.grid(), want.grid()), 0);
        const RgbImage got_picture = got.picture();
        const RgbImage want_picture = want.picture();
        const auto differences = std::count_if(got_picture.pixels.begin(), got_picture.pixels.end(),
                                               [&, i = std::size_t{0}](const Rgb& p) mutable {
                                                   return p != want_picture.pixels[i++];
                                               });
        EXPECT_EQ(differences, 0);
    }
};

TEST_P(TerminalRenderUpdate, ACursorStepSendsLittleAndShowsTheNewScreen) {
    // The step as the editor makes it, with its status line, and as bare
    // pixels: the old place back to a grid dot, the cursor one step on.
    testing::Session session;
    session.play("Space Right*8 Space");
    const Screen before = session.screen();
    session.play("Right");
    Screen bare = before;
    bare.plot_point(200, 100, 8);
    bare.plot_point(205, 100, 12);
    for (const Screen* after : {&session.screen(), &bare}) {
        SCOPED_TRACE(after == &bare ? "two pixels" : "editor step");
        const auto renderer = this->renderer();
        const std::string first = render(*renderer, before);
        const std::string step = render(*renderer, *after);
        EXPECT_TRUE(step.ends_with(reset));
        if (GetParam().partial && GetParam().mode == TerminalMode::kitty) {
            // Compressed, the whole picture is itself small: a step is less
            // than half of it, and a few hundred bytes.
            EXPECT_LT(step.size() * 2, first.size()) << step.size() << " of " << first.size();
            EXPECT_LT(step.size(), 600U);
        } else if (GetParam().partial) {
            EXPECT_LT(step.size() * 20, first.size()) << step.size() << " of " << first.size();
        } else {
            // The whole picture again, but no image left behind.
            EXPECT_LT(step.size(), first.size() * 2);
        }
        expect_shows({first, step}, *after);
    }
}

TEST_P(TerminalRenderUpdate, ManyStepsStayExactAndTheTerminalHoldsFewImages) {
    const auto renderer = this->renderer();
    std::mt19937 random(7);
    Screen screen = editor_screen("");
    std::vector<std::string> renders = {render(*renderer, screen)};
    int x = 160;
    int y = 100;
    TerminalEmulator terminal = shown(renders);
    // Three sweeps along rows, each step leaving a trail that the next one
    // covers only in places, then a random walk. Whole pictures cost more,
    // and show as much in fewer steps.
    const int sweeps = GetParam().partial ? 3 * 62 : 12;
    const int steps = sweeps + (GetParam().partial ? 60 : 0);
    for (int step = 0; step < steps; ++step) {
        screen.plot_point(x, y, 8);
        if (step < sweeps) {
            const int row = step / 62;
            x = row % 2 == 0 ? 5 + 5 * (step % 62) : 310 - 5 * (step % 62);
            y = 100 + 5 * row;
        } else {
            x = std::clamp(x + 5 * static_cast<int>(random() % 3) - 5, 5, 315);
            y = std::clamp(y + 5 * static_cast<int>(random() % 3) - 5, 5, 195);
        }
        screen.plot_point(x, y, 12);
        if (step % 10 == 9) {
            screen.locate(1, 1);
            screen.set_text_color(14);
            screen.write_text("X: " + std::to_string(x) + "  Y: " + std::to_string(y) + "   ",
                              false);
        }
        renders.push_back(render(*renderer, screen));
        terminal.feed(renders.back());
        // The picture, four images to a band at most, one being sent.
        ASSERT_LE(terminal.kitty_images(), 1U + 25U * 4U + 1U);
    }
    expect_shows(renders, screen);
    if (GetParam().mode == TerminalMode::kitty) {
        EXPECT_LE(terminal.largest_kitty_chunk(), 4096U);
        EXPECT_GT(terminal.largest_kitty_chunk(), 0U);
    }
}

TEST_P(TerminalRenderUpdate, SendsNothingWhenNothingChanged) {
    const auto renderer = this->renderer();
    Screen screen = busy_screen();
    render(*renderer, screen);
    EXPECT_EQ(render(*renderer, screen), "");
    // A pixel painted in the colour it has is no change either.
    screen.plot_point(160, 100, screen.pixel(160, 100));
    EXPECT_EQ(render(*renderer, screen), "");
}

TEST_P(TerminalRenderUpdate, RedrawsEverythingAfterRedrawAll) {
    const auto renderer = this->renderer();
    const Screen screen = busy_screen();
    render(*renderer, screen);
    renderer->redraw_all();
    // On a cleared terminal the next render alone shows the whole screen.
    expect_shows({render(*renderer, screen)}, screen);
}

INSTANTIATE_TEST_SUITE_P(Modes, TerminalRenderUpdate, ::testing::ValuesIn(mode_cases),
                         testing::case_name);

TEST(TerminalRenderKitty, StepsAreSmallImagesAtTheirCells) {
    const TerminalSize size = terminal(70, 22, 10, 21);
    const auto renderer = make_terminal_renderer(TerminalMode::kitty, kitty, size);
    Screen screen = editor_screen("");
    TerminalEmulator terminal = emulator_for(size);
    terminal.feed(render(*renderer, screen));
    screen.plot_point(160, 100, 8);
    screen.plot_point(165, 100, 12);
    terminal.feed(render(*renderer, screen));
    ASSERT_EQ(terminal.drawn().size(), 2U);
    // Pixels 160..165 of row 100 at scale 2.
    const TerminalEmulator::Drawn& step = terminal.drawn().back();
    EXPECT_EQ(step.x, 320);
    EXPECT_EQ(step.y, 200);
    EXPECT_EQ(step.width, 12);
    EXPECT_EQ(step.height, 2);
    // Under the step the picture still shows everywhere else.
    EXPECT_EQ(terminal.kitty_images(), 2U);
}

// The picture is mostly black with a regular grid, and each pixel repeats
// at the scale: compressed, the whole of it at scale 4 (3 MB of pixels) is
// a few kilobytes, and a step a few hundred bytes.
TEST(TerminalRenderKitty, ImagesGoCompressed) {
    const TerminalSize size = terminal(160, 50, 8, 16);
    const auto renderer = make_terminal_renderer(TerminalMode::kitty, kitty, size);
    testing::Session session;
    session.play("");
    const std::string first = render(*renderer, session.screen());
    EXPECT_NE(first.find(",o=z"), std::string::npos);
    EXPECT_LT(first.size(), 16000U);
    session.play("Right");
    const std::string step = render(*renderer, session.screen());
    EXPECT_NE(step.find(",o=z"), std::string::npos);
    EXPECT_LT(step.size(), 600U);
    TerminalEmulator terminal = emulator_for(size);
    terminal.feed(first);
    terminal.feed(step);
    EXPECT_FALSE(has_problems(terminal));
    std::string difference;
    EXPECT_EQ(picture_differences(
                  terminal.picture(), session.screen(), 4,
                  [](int index) { return palette_colour(index); }, difference),
              0)
        << difference;
}

// --- Priority, never averaging ---------------------------------------------

struct PoolCase {
    const char* name;
    std::vector<int> colours;  // painted into one 2 x 2 block
    int expected;
};

class TerminalRenderPooling : public ::testing::TestWithParam<PoolCase> {};

TEST_P(TerminalRenderPooling, TheBlockShowsItsFirstColourByPriority) {
    const PoolCase& c = GetParam();
    Screen screen;
    for (std::size_t i = 0; i < c.colours.size(); ++i) {
        // Within one half in each layout below.
        screen.plot_point(100 + static_cast<float>(i % 2), 54 + static_cast<float>(i >= 2 ? 1 : 0),
                          c.colours[i]);
    }
    for (const TerminalSize size : {terminal(160, 50), terminal(80, 24), terminal(40, 12)}) {
        SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
        const TerminalMode mode = choose_terminal_mode(truecolor, size);
        const auto renderer = make_terminal_renderer(mode, truecolor, size);
        TerminalEmulator terminal(size.columns, size.rows);
        terminal.feed(render(*renderer, screen));
        EXPECT_FALSE(has_problems(terminal));
        const RgbImage halves = testing::cells_to_halves(terminal.grid());
        // Only black and the winner show, the winner in one half.
        int winners = 0;
        for (const Rgb& shown : halves.pixels) {
            winners += shown == palette_colour(c.expected) ? 1 : 0;
            if (shown != Rgb{} && shown != palette_colour(c.expected)) {
                ADD_FAILURE() << "shows " << describe(shown);
                break;
            }
        }
        EXPECT_EQ(winners, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Priorities, TerminalRenderPooling,
    ::testing::Values(PoolCase{"cursor_over_all", {15, 9, 10, 12}, 12},
                      PoolCase{"start_point_over_segment_and_white", {15, 10, 9, 14}, 9},
                      PoolCase{"segment_over_white", {15, 14, 10, 7}, 10},
                      PoolCase{"cursor_among_grid_dots", {8, 8, 12, 8}, 12},
                      PoolCase{"white_over_grey", {8, 15}, 15},
                      PoolCase{"light_grey_over_dark_grey", {7, 8, 8}, 7},
                      PoolCase{"yellow_over_light_cyan", {11, 14, 11}, 14},
                      PoolCase{"red_over_blue", {1, 4}, 4}, PoolCase{"grey_over_black", {8}, 8}),
    testing::case_name);

struct CursorCase {
    int x;
    int y;
};

TEST(TerminalRenderPooling, AOnePixelCursorShowsAtEveryScale) {
    const std::vector<CursorCase> places = {{0, 0},     {319, 0}, {0, 199}, {319, 199},
                                            {160, 100}, {5, 5},   {317, 3}, {2, 197}};
    const std::vector<TerminalSize> sizes = {
        terminal(320, 100), terminal(160, 50), terminal(159, 49), terminal(120, 40),
        terminal(80, 24),   terminal(40, 12),  terminal(20, 5),   terminal(1, 1)};
    for (const CursorCase& place : places) {
        // Everything else white, the brightest there is.
        Screen screen;
        for (int y = 0; y < Screen::height; ++y) {
            for (int x = 0; x < Screen::width; ++x) {
                screen.plot_point(x, y, x == place.x && y == place.y ? 12 : 15);
            }
        }
        for (const TerminalSize& size : sizes) {
            SCOPED_TRACE(std::to_string(place.x) + ", " + std::to_string(place.y) + " in " +
                         std::to_string(size.columns) + " x " + std::to_string(size.rows));
            const TerminalMode mode = choose_terminal_mode(truecolor, size);
            const auto renderer = make_terminal_renderer(mode, truecolor, size);
            TerminalEmulator terminal(size.columns, size.rows);
            terminal.feed(render(*renderer, screen));
            EXPECT_FALSE(has_problems(terminal));
            const RgbImage halves = testing::cells_to_halves(terminal.grid());
            std::vector<int> columns;
            for (int y = 0; y < halves.height; ++y) {
                for (int x = 0; x < halves.width; ++x) {
                    if (halves.at(x, y) == palette_colour(12)) {
                        columns.push_back(x);
                    }
                }
            }
            // In the one column of equal whole widths that holds it; in the
            // text row of 40 centred characters, in its character's column.
            const int width = (Screen::width + size.columns - 1) / size.columns;
            const int used = (Screen::width + width - 1) / width;
            const bool text_row = mode == TerminalMode::compact && size.rows >= 2 && used >= 40;
            ASSERT_EQ(columns.size(), 1U);
            EXPECT_EQ(columns[0],
                      text_row && place.y < 8 ? (used - 40) / 2 + place.x / 8 : place.x / width);
        }
    }
}

// --- Compact: the status line as text --------------------------------------

TEST(TerminalRenderCompact, PrintsTheStatusLineAsCharactersIn80x24) {
    const TerminalSize size = terminal(80, 24);
    testing::Session session;
    session.play("");
    const auto renderer = make_terminal_renderer(TerminalMode::compact, truecolor, size);
    TerminalEmulator terminal(80, 24);
    terminal.feed(render(*renderer, session.screen()));
    EXPECT_FALSE(has_problems(terminal));
    const std::string top = terminal.grid().text(0);
    const std::size_t at = top.find("X:  160   Y:  100");
    ASSERT_NE(at, std::string::npos) << top;
    // The 40 characters in the middle of the 80 columns, in their colours
    // on black.
    EXPECT_EQ(at, 20U);
    const auto cell = [&](std::size_t column) {
        return terminal.grid().at(0, static_cast<int>(column));
    };
    EXPECT_EQ(cell(at).foreground, palette_colour(14));
    EXPECT_EQ(cell(at).background, Rgb{});
    EXPECT_EQ(cell(at + 4).foreground, palette_colour(14));
    EXPECT_EQ(cell(at + 10).code, U'Y');
    EXPECT_EQ(cell(at + 10).foreground, palette_colour(11));
    // Every row shows the picture, down to the yellow dots of its last
    // pixel row.
    const RgbImage halves = testing::cells_to_halves(terminal.grid());
    int yellow = 0;
    for (int x = 0; x < halves.width; ++x) {
        yellow += halves.at(x, 47) == palette_colour(14) ? 1 : 0;
    }
    EXPECT_GT(yellow, 40);

    session.play("Right");
    terminal.feed(render(*renderer, session.screen()));
    EXPECT_NE(terminal.grid().text(0).find("X:  165   Y:  100"), std::string::npos);
    session.play("S \"pic\" Enter");
    terminal.feed(render(*renderer, session.screen()));
    EXPECT_NE(terminal.grid().text(0).find(":SAVED:"), std::string::npos)
        << terminal.grid().text(0);
    EXPECT_FALSE(has_problems(terminal));
}

TEST(TerminalRenderCompact, ShowsWhatAPlotLeftInTheTextRow) {
    Screen screen = editor_screen("");
    // The cursor in the status line's row, right of its text.
    screen.plot_point(300, 5, 12);
    const auto renderer =
        make_terminal_renderer(TerminalMode::compact, truecolor, terminal(80, 24));
    TerminalEmulator terminal(80, 24);
    terminal.feed(render(*renderer, screen));
    EXPECT_NE(terminal.grid().text(0).find("X:  160   Y:  100"), std::string::npos);
    // Text cell 38 (pixels 296..303), pooled into its one column.
    const testing::TerminalCell& cell = terminal.grid().at(0, 20 + 37);
    EXPECT_EQ(cell.code, U'\u2580');
    EXPECT_EQ(cell.background, palette_colour(12));
}

// --- Text as characters wherever the cells are too coarse for glyphs -------

// The editor's screen after the keys, with the break's two lines written as
// the break writes them where the status line left the text position.
Screen break_screen(const std::string& script) {
    Screen screen = editor_screen(script);
    screen.write_text("*Break*", false);
    screen.write_text("", true);
    screen.write_text("Hit any key to return to system", false);
    return screen;
}

struct TextCase {
    const char* name;
    TerminalMode mode;
    TerminalSize size;
    Screen screen;
    // Each text and the terminal row it must stand in, from the row's first
    // character of the 40 (its column given).
    std::vector<std::pair<std::string, int>> lines;
    int column;
};

TEST(TerminalRenderText, TheStatusLineThePromptAndTheBreakReadAsCharacters) {
    const std::vector<TextCase> cases = {
        {"half status",
         TerminalMode::half,
         terminal(160, 50),
         editor_screen("Right"),
         {{"X:  165   Y:  100", 0}},
         0},
        {"half prompt",
         TerminalMode::half,
         terminal(160, 50),
         editor_screen("S p i c"),
         {{"SAVE File name:pic     .bas", 0}},
         0},
        {"half saved",
         TerminalMode::half,
         terminal(160, 50),
         editor_screen("S p i c Enter"),
         {{"X:  160   Y:  100           :SAVED:", 0}},
         0},
        {"half break",
         TerminalMode::half,
         terminal(160, 50),
         break_screen("Space Right"),
         {{"X:  165   Y:  100", 0}, {"*Break*", 2}, {"Hit any key to return to system", 4}},
         0},
        {"compact break",
         TerminalMode::compact,
         terminal(80, 24),
         break_screen("Space Right"),
         {{"X:  165   Y:  100", 0}, {"*Break*", 1}, {"Hit any key to return to system", 2}},
         20},
        {"compact prompt",
         TerminalMode::compact,
         terminal(100, 30),
         editor_screen("S a B"),
         {{"SAVE File name:aB      .bas", 0}},
         20},
    };
    for (const TextCase& c : cases) {
        const auto renderer = make_terminal_renderer(c.mode, truecolor, c.size);
        TerminalEmulator shown(c.size.columns, c.size.rows);
        shown.feed(render(*renderer, c.screen));
        EXPECT_FALSE(has_problems(shown)) << c.name;
        for (const auto& [text, row] : c.lines) {
            const std::string line = shown.grid().text(row);
            EXPECT_EQ(line.substr(static_cast<std::size_t>(c.column), text.size()), text)
                << c.name << ", row " << row << ": " << line;
        }
    }
}

TEST(TerminalRenderText, ACursorStepRewritesTheStatusLineAsCharacters) {
    const auto renderer = make_terminal_renderer(TerminalMode::half, truecolor, terminal(160, 50));
    testing::Session session;
    session.play("");
    TerminalEmulator shown(160, 50);
    shown.feed(render(*renderer, session.screen()));
    session.play("Right");
    const std::string step = render(*renderer, session.screen());
    shown.feed(step);
    EXPECT_EQ(shown.grid().text(0).substr(0, 17), "X:  165   Y:  100");
    // The changed digit and the two pixels, not the status line's glyphs.
    EXPECT_LT(step.size(), 120U) << step.size();
}

// In compact cells every cell would hold a grid dot: the canvas reads as the
// screen does, black with a faint grid, and what is drawn stands out.
TEST(TerminalRenderCompact, TheCanvasIsBlackWithAFaintGridAndTheDrawingStandsOut) {
    for (const TerminalSize size : {terminal(80, 24), terminal(100, 30), terminal(120, 40)}) {
        SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
        const auto renderer = make_terminal_renderer(TerminalMode::compact, truecolor, size);
        TerminalEmulator shown(size.columns, size.rows);
        shown.feed(render(*renderer, editor_screen("Space Right*8 Down*4 Space Left*20")));
        const RgbImage halves = testing::cells_to_halves(shown.grid());
        int grey_halves = 0;
        int green_halves = 0;
        int red_halves = 0;
        for (const Rgb& half : halves.pixels) {
            grey_halves += half == palette_colour(8) ? 1 : 0;
            green_halves += half == palette_colour(10) ? 1 : 0;
            red_halves += half == palette_colour(12) ? 1 : 0;
        }
        EXPECT_EQ(grey_halves, 0);
        EXPECT_GT(green_halves, 4);
        EXPECT_EQ(red_halves, 1);
        // The faint grid: a dark grey dot on black every 20 pixels.
        int dots = 0;
        for (int row = 1; row < size.rows; ++row) {
            for (int column = 0; column < size.columns; ++column) {
                const auto& cell = shown.grid().at(row, column);
                if (cell.code == U'\u00B7') {
                    ++dots;
                    EXPECT_EQ(cell.foreground, palette_colour(8));
                    EXPECT_EQ(cell.background, Rgb{});
                }
            }
        }
        EXPECT_GE(dots, 15 * 9 - 10);
        EXPECT_LE(dots, 15 * 9);
    }
}

TEST(TerminalRenderCompact, DrawsInTinyTerminalsWithoutScrolling) {
    const Screen screen = busy_screen();
    for (const TerminalSize size :
         {terminal(0, 0), terminal(1, 1), terminal(2, 2), terminal(10, 3), terminal(39, 24),
          terminal(40, 2), terminal(80, 1), terminal(400, 3), terminal(5, 300)}) {
        SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
        for (const TerminalMode mode :
             {TerminalMode::compact, TerminalMode::half, TerminalMode::full}) {
            const auto renderer = make_terminal_renderer(mode, truecolor, size);
            const std::string out = render(*renderer, screen);
            EXPECT_TRUE(out.empty() || out.ends_with(reset));
            EXPECT_EQ(out.empty(), size.columns == 0);
            TerminalEmulator terminal(size.columns, size.rows);
            terminal.feed(out);
            EXPECT_FALSE(has_problems(terminal));
        }
    }
}

// --- The sixel encoder ----------------------------------------------------

TEST(TerminalRenderSixel, EncodesRunsAndOnlyTheColoursUsed) {
    struct Case {
        const char* name;
        int width;
        int height;
        std::vector<std::int16_t> pixels;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // Colour 1 is (0, 0, 170): 67 percent blue.
        {"a run of five", 5, 1, {1, 1, 1, 1, 1}, "#1;2;0;0;67#1!5@"},
        {"three are no run", 3, 1, {1, 1, 1}, "#1;2;0;0;67#1@@@"},
        {"the common colour first, the other over it",
         6,
         2,
         {0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0},
         "#0;2;0;0;0#4;2;67;0;0#0!6B$#4!5?@"},
        {"a blank end is left out",
         8,
         1,
         {15, -1, -1, -1, -1, -1, -1, -1},
         "#15;2;100;100;100#15@"},
        {"rows in bands of six", 1, 7, {2, 2, 2, 2, 2, 2, 2}, "#2;2;0;67;0#2~-#2@"},
    };
    for (const Case& c : cases) {
        std::string out;
        append_sixel(out, c.pixels.data(), c.width, c.height, default_palette());
        const std::string head =
            "\x1bP0;1q\"1;1;" + std::to_string(c.width) + ";" + std::to_string(c.height);
        EXPECT_EQ(out, head + c.expected + "\x1b\\") << c.name;
    }
}

TEST(TerminalRenderSixel, DecodesToTheImageItEncoded) {
    std::mt19937 random(11);
    for (const auto& [width, height] :
         std::vector<std::pair<int, int>>{{1, 1}, {13, 5}, {40, 6}, {33, 13}, {200, 24}}) {
        std::vector<std::int16_t> pixels(static_cast<std::size_t>(width * height));
        for (std::int16_t& p : pixels) {
            // Long runs of few colours, as line art has, some left unpainted.
            const auto r = random() % 16;
            p = r < 10 ? std::int16_t{0} : static_cast<std::int16_t>(r == 15 ? -1 : random() % 256);
        }
        std::string out;
        append_sixel(out, pixels.data(), width, height, default_palette());
        ASSERT_TRUE(out.starts_with("\x1bP") && out.ends_with("\x1b\\"));
        std::vector<std::string> problems;
        const testing::SixelImage image =
            testing::decode_sixel(std::string_view(out).substr(2, out.size() - 4), problems);
        EXPECT_TRUE(problems.empty()) << problems.front();
        EXPECT_EQ(image.raster_width, width);
        EXPECT_EQ(image.raster_height, height);
        ASSERT_GE(image.image.width, width);
        ASSERT_GE(image.image.height, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::int16_t p =
                    pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)];
                ASSERT_EQ(image.image.painted[image.image.index(x, y)], p >= 0) << x << ", " << y;
                if (p >= 0) {
                    ASSERT_EQ(image.image.at(x, y), in_percent(palette_colour(p)))
                        << x << ", " << y;
                }
            }
        }
    }
}

// A terminal may blank every cell a sixel image touches before it draws
// the image (mlterm does): each change covers whole cells, from the top of
// the first row it touches to the bottom of the last, or to the picture's
// own edge.
TEST(TerminalRenderSixel, ChangesCoverTheWholeCellsTheyTouch) {
    const TerminalSize size = terminal(70, 22, 10, 21);
    const auto renderer = make_terminal_renderer(TerminalMode::sixel, sixel, size);
    Screen screen = editor_screen("");
    TerminalEmulator emulator = emulator_for(size);
    emulator.feed(render(*renderer, screen));
    screen.plot_point(160, 100, 8);
    screen.plot_point(165, 100, 12);
    emulator.feed(render(*renderer, screen));
    EXPECT_FALSE(has_problems(emulator));
    ASSERT_EQ(emulator.drawn().size(), 2U);
    // Row 100 at scale 2 is pixel rows 200 and 201, in terminal row 9
    // (189..209); columns 320..331 are cells 32 and 33.
    const TerminalEmulator::Drawn& strip = emulator.drawn().back();
    EXPECT_EQ(strip.x, 320);
    EXPECT_EQ(strip.y, 189);
    EXPECT_EQ(strip.width, 20);
    EXPECT_EQ(strip.height, 21);

    struct CellCase {
        const char* name;
        TerminalSize size;
    };
    const std::vector<CellCase> cells = {
        {"8 x 16 cells", terminal(160, 50, 8, 16)},
        {"mlterm's 10 x 19", terminal(160, 50, 10, 19)},
        {"xterm's 6 x 13", terminal(216, 68, 6, 13)},
        {"odd 7 x 15", terminal(100, 40, 7, 15)},
    };
    for (const CellCase& c : cells) {
        const auto each = make_terminal_renderer(TerminalMode::sixel, sixel, c.size);
        Screen changing = editor_screen("");
        TerminalEmulator shown = emulator_for(c.size);
        shown.feed(render(*each, changing));
        const TerminalEmulator::Drawn whole = shown.drawn().back();
        const int cell_width = c.size.pixel_width / c.size.columns;
        const int cell_height = c.size.pixel_height / c.size.rows;
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{
                 {0, 0}, {160, 100}, {319, 199}, {37, 151}, {300, 3}}) {
            changing.plot_point(static_cast<float>(x), static_cast<float>(y), 12);
            shown.feed(render(*each, changing));
            const TerminalEmulator::Drawn& change = shown.drawn().back();
            EXPECT_EQ(change.x % cell_width, 0) << c.name << " at " << x << ", " << y;
            EXPECT_EQ(change.y % cell_height, 0) << c.name << " at " << x << ", " << y;
            const int right = change.x + change.width;
            const int bottom = change.y + change.height;
            EXPECT_TRUE(right % cell_width == 0 || right == whole.width)
                << c.name << " at " << x << ", " << y << ": to " << right;
            EXPECT_TRUE(bottom % cell_height == 0 || bottom == whole.height)
                << c.name << " at " << x << ", " << y << ": to " << bottom;
        }
        EXPECT_FALSE(has_problems(shown)) << c.name;
        std::string first;
        EXPECT_EQ(picture_differences(
                      shown.picture(), changing, whole.width / Screen::width,
                      [](int index) { return in_percent(palette_colour(index)); }, first),
                  0)
            << c.name << ": " << first;
    }
}

// --- Where a click points ---------------------------------------------------

struct PointerCase {
    const char* name;
    TerminalMode mode;
    TerminalFeatures features;
    TerminalSize size;
    // How many picture pixels one cell shows at most, across and down.
    int block_width;
    int block_height;
};

const PointerCase pointer_cases[] = {
    {"full", TerminalMode::full, truecolor, terminal(320, 100), 1, 2},
    {"half", TerminalMode::half, truecolor, terminal(160, 50), 2, 4},
    {"compact_80x24", TerminalMode::compact, truecolor, terminal(80, 24), 4, 9},
    {"compact_100x30", TerminalMode::compact, truecolor, terminal(100, 30), 4, 7},
    {"kitty_at_scale_4", TerminalMode::kitty, kitty, terminal(200, 60, 10, 20), 3, 5},
    {"kitty_without_pixel_size", TerminalMode::kitty, kitty, terminal(80, 24), 8, 16},
    {"sixel_at_scale_2", TerminalMode::sixel, sixel, terminal(100, 40, 8, 16), 4, 8},
};

class TerminalRenderPointer : public ::testing::TestWithParam<PointerCase> {};

// A lone pixel is drawn; a click on any cell that shows it points back at
// it, within what one cell shows, as the renderer lays the picture out.
TEST_P(TerminalRenderPointer, ACellThatShowsAPixelPointsBackAtIt) {
    const PointerCase& c = GetParam();
    const int cell_width = c.size.pixel_width > 0 ? c.size.pixel_width / c.size.columns : 8;
    const int cell_height = c.size.pixel_height > 0 ? c.size.pixel_height / c.size.rows : 16;
    const Rgb light_red = palette_colour(12);
    for (const auto& [px, py] :
         std::vector<std::pair<int, int>>{{1, 9}, {160, 100}, {318, 198}, {77, 133}, {250, 41}}) {
        Screen screen;
        screen.enter_graphics_mode();
        screen.plot_point(static_cast<float>(px), static_cast<float>(py), 12);
        const auto renderer = make_terminal_renderer(c.mode, c.features, c.size);
        TerminalEmulator terminal = emulator_for(c.size);
        terminal.feed(render(*renderer, screen));
        // The cells that show the pixel's colour.
        std::vector<std::pair<int, int>> cells;
        if (c.mode == TerminalMode::kitty || c.mode == TerminalMode::sixel) {
            const RgbImage shown = terminal.picture();
            for (int y = 0; y < shown.height; ++y) {
                for (int x = 0; x < shown.width; ++x) {
                    // Sixel carries colours in whole percent.
                    const Rgb want =
                        c.mode == TerminalMode::sixel ? in_percent(light_red) : light_red;
                    if (shown.at(x, y) == want) {
                        cells.emplace_back(x / cell_width, y / cell_height);
                    }
                }
            }
        } else {
            const testing::TerminalGrid& grid = terminal.grid();
            for (int row = 0; row < grid.rows; ++row) {
                for (int column = 0; column < grid.columns; ++column) {
                    const testing::TerminalCell& cell = grid.at(row, column);
                    // An upper half shows its foreground over its
                    // background; any other character its background.
                    if (cell.background == light_red ||
                        (cell.code == U'\u2580' && cell.foreground == light_red)) {
                        cells.emplace_back(column, row);
                    }
                }
            }
        }
        ASSERT_FALSE(cells.empty()) << px << ", " << py;
        for (const auto& [column, row] : cells) {
            const PicturePixel pointed = renderer->picture_pixel(column, row);
            EXPECT_LT(std::abs(pointed.x - px), c.block_width)
                << "pixel " << px << ", " << py << " cell " << column << ", " << row;
            EXPECT_LT(std::abs(pointed.y - py), c.block_height)
                << "pixel " << px << ", " << py << " cell " << column << ", " << row;
        }
    }
}

// Cells beyond the picture, or beyond the terminal, point at its edge.
TEST_P(TerminalRenderPointer, CellsBeyondThePicturePointAtItsEdge) {
    const PointerCase& c = GetParam();
    const auto renderer = make_terminal_renderer(c.mode, c.features, c.size);
    const PicturePixel far = renderer->picture_pixel(5000, 5000);
    EXPECT_GE(far.x, Screen::width - c.block_width);
    EXPECT_LE(far.x, Screen::width - 1);
    EXPECT_GE(far.y, Screen::height - c.block_height);
    EXPECT_LE(far.y, Screen::height - 1);
    const PicturePixel before = renderer->picture_pixel(-3, -3);
    EXPECT_LT(before.x, c.block_width);
    EXPECT_LT(before.y, c.block_height);
    EXPECT_GE(before.x, 0);
    EXPECT_GE(before.y, 0);
}

// A terminal that reports the mouse in pixels: over a picture in pixels
// whose cells are known, the window's pixel at the scale; nothing
// elsewhere, where the renderer cannot tell.
TEST(TerminalRenderPointer, APixelOfTheWindowPointsAtThePicturesPixelUnderIt) {
    const auto kitty_4 =
        make_terminal_renderer(TerminalMode::kitty, kitty, terminal(200, 60, 10, 20));
    EXPECT_EQ(kitty_4->picture_pixel_at(0, 0), (PicturePixel{0, 0}));
    EXPECT_EQ(kitty_4->picture_pixel_at(403, 201), (PicturePixel{100, 50}));
    EXPECT_EQ(kitty_4->picture_pixel_at(5000, 5000), (PicturePixel{319, 199}));
    const auto sixel_2 =
        make_terminal_renderer(TerminalMode::sixel, sixel, terminal(100, 40, 8, 16));
    EXPECT_EQ(sixel_2->picture_pixel_at(401, 199), (PicturePixel{200, 99}));
    EXPECT_FALSE(make_terminal_renderer(TerminalMode::kitty, kitty, terminal(80, 24))
                     ->picture_pixel_at(10, 10));
    EXPECT_FALSE(make_terminal_renderer(TerminalMode::compact, truecolor, terminal(80, 24))
                     ->picture_pixel_at(10, 10));
}

// Under graphics, with the mouse in cells no larger than a grid step as
// drawn: the cell that shows a grid point's first pixel points nearest to
// that grid point, every one of them.
TEST(TerminalRenderPointer, UnderGraphicsEachGridPointsCellPointsAtIt) {
    struct GridCase {
        const char* name;
        TerminalMode mode;
        TerminalFeatures features;
        TerminalSize size;
        int scale;
    };
    const std::vector<GridCase> cases = {
        {"kitty, scale 4, cells of 10 x 20", TerminalMode::kitty, kitty, terminal(200, 60, 10, 20),
         4},
        {"kitty, scale 4, cells of 8 x 16", TerminalMode::kitty, kitty, terminal(160, 50, 8, 16),
         4},
        {"kitty, scale 2, cells of 8 x 10", TerminalMode::kitty, kitty, terminal(80, 40, 8, 10), 2},
        {"kitty, scale 3, cells of 7 x 13", TerminalMode::kitty, kitty, terminal(140, 47, 7, 13),
         3},
        {"sixel, scale 2, cells of 6 x 10", TerminalMode::sixel, sixel, terminal(120, 45, 6, 10),
         2},
        {"sixel, scale 3, cells of 9 x 15", TerminalMode::sixel, sixel, terminal(110, 42, 9, 15),
         3},
        {"sixel, scale 2, cells of 7 x 9", TerminalMode::sixel, sixel, terminal(100, 47, 7, 9), 2},
    };
    for (const GridCase& c : cases) {
        const auto renderer = make_terminal_renderer(c.mode, c.features, c.size);
        const int cell_width = c.size.pixel_width / c.size.columns;
        const int cell_height = c.size.pixel_height / c.size.rows;
        // The picture is at the scale the case is meant to have.
        ASSERT_EQ(renderer->picture_pixel_at(100 * c.scale, 0), (PicturePixel{100, 0})) << c.name;
        ASSERT_EQ(renderer->picture_pixel_at(100 * c.scale - 1, 0), (PicturePixel{99, 0}))
            << c.name;
        int wrong = 0;
        for (int y = 5; y <= 195; y += 5) {
            for (int x = 5; x <= 315; x += 5) {
                const PicturePixel pointed =
                    renderer->picture_pixel(x * c.scale / cell_width, y * c.scale / cell_height);
                const GridPoint landed = nearest_grid_point(pointed.x, pointed.y);
                if (landed != GridPoint{x, y} && wrong++ < 5) {
                    ADD_FAILURE() << c.name << ": the cell of " << x << ", " << y << " lands on "
                                  << landed.x << ", " << landed.y;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

// The furthest reports a decoder lets through (cells and pixels up to
// 99999) on the oddest sizes a terminal may tell (up to 65535 cells and
// pixels each way), in every mode: each points into the picture, with no
// arithmetic overflowing on the way.
TEST(TerminalRenderPointer, NoReportAtAnySizePointsOutsideThePicture) {
    const std::vector<std::pair<const char*, TerminalSize>> sizes = {
        {"1 x 1 cells of 65535 x 65535 pixels", {1, 1, 65535, 65535}},
        {"65535 x 65535 cells of 1 pixel", {65535, 65535, 65535, 65535}},
        {"65535 x 65535 cells, no pixels", {65535, 65535, 0, 0}},
        {"80 x 24 cells of 65535 x 65535 pixels", {80, 24, 65535, 65535}},
        {"1 x 1 cell, no pixels", {1, 1, 0, 0}},
        {"1 x 1 cell of 1 pixel", {1, 1, 1, 1}},
        {"fewer pixels than cells", {300, 200, 7, 3}},
        {"2 x 65535 cells of 65535 x 1 pixels", {2, 65535, 65535, 65535}},
    };
    const std::vector<int> places = {1, 2, 223, 224, 32767, 65535, 65536, 99998, 99999};
    const TerminalFeatures all_graphics{true, true, true};
    for (const auto& [name, size] : sizes) {
        for (const TerminalMode mode :
             {TerminalMode::kitty, TerminalMode::sixel, TerminalMode::full, TerminalMode::half,
              TerminalMode::compact, choose_terminal_mode(all_graphics, size)}) {
            const auto renderer = make_terminal_renderer(mode, all_graphics, size);
            for (const int column : places) {
                for (const int row : places) {
                    const PicturePixel cell = renderer->picture_pixel(column - 1, row - 1);
                    const std::optional<PicturePixel> pixel =
                        renderer->picture_pixel_at(column - 1, row - 1);
                    for (const PicturePixel p : {cell, pixel.value_or(PicturePixel{})}) {
                        EXPECT_TRUE(p.x >= 0 && p.x < Screen::width && p.y >= 0 &&
                                    p.y < Screen::height)
                            << name << ", " << mode_name(mode) << ": " << column << ", " << row
                            << " points at " << p.x << ", " << p.y;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, TerminalRenderPointer, ::testing::ValuesIn(pointer_cases),
                         testing::case_name);

// --- The keys' help ---------------------------------------------------------

// The help is the terminal's own text in the middle of the terminal, every
// line of it where there is room, and never writes past the terminal's edge
// where there is not.
TEST(TerminalHelp, ShowsEveryLineInTheMiddleOrAsMuchAsFits) {
    const std::vector<std::string> lines = terminal_help_lines();
    ASSERT_GE(lines.size(), editor_key_help().size() + host_key_help(HelpHost::terminal).size());
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 38U) << line;
    }
    for (const TerminalSize size :
         {terminal(100, 30), terminal(80, 24), terminal(30, 8), terminal(12, 3), terminal(1, 1)}) {
        SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
        std::string out;
        append_terminal_help(out, TerminalMode::compact, size);
        EXPECT_TRUE(out.ends_with(reset));
        TerminalEmulator terminal(size.columns, size.rows);
        terminal.feed(out);
        EXPECT_FALSE(has_problems(terminal));
        std::string text;
        for (int row = 0; row < size.rows; ++row) {
            text += terminal.grid().text(row) + "\n";
        }
        const bool room = size.columns >= 42 && size.rows >= static_cast<int>(lines.size()) + 2;
        for (const std::string& line : lines) {
            if (room) {
                EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
            }
        }
        if (size.columns >= 17 && size.rows >= 2) {
            EXPECT_NE(text.find("linesketch keys"), std::string::npos) << text;
        }
    }
    // Centred, with two columns and a row of margin.
    std::string out;
    append_terminal_help(out, TerminalMode::full, terminal(100, 30));
    TerminalEmulator terminal(100, 30);
    terminal.feed(out);
    int first_row = -1;
    for (int row = 0; row < 30 && first_row < 0; ++row) {
        if (terminal.grid().text(row).find("linesketch keys") != std::string::npos) {
            first_row = row;
        }
    }
    EXPECT_EQ(first_row, (30 - static_cast<int>(lines.size()) - 2) / 2 + 1);
    std::size_t widest = 0;
    for (const std::string& line : lines) {
        widest = std::max(widest, line.size());
    }
    EXPECT_EQ(terminal.grid().text(first_row).find("linesketch keys"),
              (100 - (widest + 4)) / 2 + 2);
}

// In a terminal larger than 160 x 50 the half cells stand in its middle,
// and a click lands on what the cell under it shows.
TEST(TerminalRenderHalf, ThePictureStandsInTheMiddleOfALargerTerminal) {
    const auto centred = make_terminal_renderer(TerminalMode::half, truecolor, terminal(181, 61));
    const auto exact = make_terminal_renderer(TerminalMode::half, truecolor, terminal(160, 50));
    EXPECT_EQ(centred->picture_cells(), (CellRect{10, 5, 160, 50}));
    EXPECT_EQ(exact->picture_cells(), (CellRect{0, 0, 160, 50}));
    for (const auto& [column, row] :
         std::vector<std::pair<int, int>>{{0, 0}, {80, 25}, {159, 49}}) {
        EXPECT_EQ(centred->picture_pixel(10 + column, 5 + row), exact->picture_pixel(column, row));
        EXPECT_EQ(centred->picture_span(10 + column, 5 + row), exact->picture_span(column, row));
    }
    const Screen screen = busy_screen();
    TerminalEmulator shown(181, 61);
    shown.feed(render(*centred, screen));
    EXPECT_FALSE(has_problems(shown));
    TerminalEmulator corner(160, 50);
    corner.feed(render(*exact, screen));
    for (int row = 0; row < 61; ++row) {
        for (int column = 0; column < 181; ++column) {
            const bool inside = row >= 5 && row < 55 && column >= 10 && column < 170;
            const testing::TerminalCell& cell = shown.grid().at(row, column);
            if (inside) {
                EXPECT_EQ(cell, corner.grid().at(row - 5, column - 10)) << row << ", " << column;
            } else {
                EXPECT_TRUE(cell.code == U' ' && cell.background == testing::default_background)
                    << row << ", " << column;
            }
        }
    }
}

TEST(TerminalRenderText, KnowsWhereTheTextCannotBeShown) {
    EXPECT_TRUE(too_small_for_text(TerminalMode::compact, terminal(30, 8)));
    EXPECT_TRUE(too_small_for_text(TerminalMode::compact, terminal(39, 24)));
    EXPECT_TRUE(too_small_for_text(TerminalMode::compact, terminal(80, 1)));
    EXPECT_FALSE(too_small_for_text(TerminalMode::compact, terminal(40, 2)));
    EXPECT_FALSE(too_small_for_text(TerminalMode::compact, terminal(80, 24)));
    EXPECT_FALSE(too_small_for_text(TerminalMode::kitty, terminal(30, 8, 16, 32)));
    EXPECT_LE(too_small_notice.size(), 30U);
}

// mlterm reports the mouse in cells only: at scale 3 in cells of 10 x 19
// pixels, terminal row 3 shows picture rows 19 to 25, whose middle is
// nearest grid row 20, and no cell's middle is nearest grid row 25. A
// second click on the same cell steps to it, a third back again.
TEST(TerminalCellClicksTest, ASecondClickOnACellStepsToItsNextGridPoint) {
    const TerminalSize size = terminal(107, 36, 10, 19);
    const auto renderer = make_terminal_renderer(TerminalMode::sixel, sixel, size);
    EXPECT_EQ(renderer->picture_span(48, 3), (PictureSpan{{160, 19}, {163, 25}}));
    // No cell's middle is nearest grid row 25.
    for (int row = 0; row < size.rows; ++row) {
        const int y = renderer->picture_pixel(48, row).y;
        EXPECT_NE((y + 2) / 5 * 5, 25) << "row " << row;
    }
    CellClicks clicks;
    EXPECT_EQ(clicks.press(48, 3, *renderer), (PicturePixel{160, 20}));
    EXPECT_EQ(clicks.mark(48, 3, *renderer), (PicturePixel{160, 20}));
    EXPECT_EQ(clicks.press(48, 3, *renderer), (PicturePixel{160, 25}));
    EXPECT_EQ(clicks.mark(48, 3, *renderer), (PicturePixel{160, 25}));
    EXPECT_EQ(clicks.press(48, 3, *renderer), (PicturePixel{160, 20}));
    // Another cell starts again at the grid point nearest its middle.
    EXPECT_EQ(clicks.press(48, 4, *renderer), (PicturePixel{160, 30}));
    EXPECT_EQ(clicks.mark(48, 3, *renderer), renderer->picture_pixel(48, 3));
    EXPECT_EQ(clicks.press(48, 3, *renderer), (PicturePixel{160, 20}));
    clicks.forget();
    EXPECT_EQ(clicks.press(48, 3, *renderer), (PicturePixel{160, 20}));
}

TEST(TerminalCellClicksTest, ACellsGridPointsComeNearestItsMiddleFirst) {
    struct PointsCase {
        const char* name;
        PictureSpan span;
        PicturePixel middle;
        std::vector<PicturePixel> points;
    };
    const std::vector<PointsCase> cases = {
        {"one", {{8, 8}, {12, 12}}, {10, 10}, {{10, 10}}},
        {"two rows", {{160, 19}, {163, 25}}, {161, 22}, {{160, 20}, {160, 25}}},
        {"none: the middle", {{161, 21}, {164, 24}}, {162, 22}, {{162, 22}}},
        {"four", {{4, 4}, {11, 11}}, {7, 7}, {{5, 5}, {10, 5}, {5, 10}, {10, 10}}},
        {"the edges are no grid points", {{0, 0}, {3, 3}}, {1, 1}, {{1, 1}}},
        {"nor past the last", {{316, 196}, {319, 199}}, {317, 197}, {{317, 197}}},
    };
    for (const PointsCase& c : cases) {
        EXPECT_EQ(grid_points_in(c.span, c.middle), c.points) << c.name;
    }
}

// The help stands in the middle of the picture, which the graphics modes
// draw from the top left, not of the terminal's window.
TEST(TerminalHelp, StandsInTheMiddleOfThePicture) {
    const std::vector<std::string> lines = terminal_help_lines();
    std::size_t widest = 0;
    for (const std::string& line : lines) {
        widest = std::max(widest, line.size());
    }
    const int box_width = static_cast<int>(widest) + 4;
    const int box_height = static_cast<int>(lines.size()) + 2;
    struct PictureCase {
        const char* name;
        TerminalMode mode;
        TerminalFeatures features;
        TerminalSize size;
        CellRect picture;
    };
    const std::vector<PictureCase> cases = {
        // 1280 x 800 pixels at scale 4 in cells of 10 x 20.
        {"kitty", TerminalMode::kitty, kitty, terminal(200, 60, 10, 20), {0, 0, 128, 40}},
        // 960 x 600 at scale 3 in xterm's cells of 6 x 13.
        {"sixel", TerminalMode::sixel, sixel, terminal(216, 68, 6, 13), {0, 0, 160, 47}},
        {"full", TerminalMode::full, truecolor, terminal(330, 110), {0, 0, 320, 100}},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalFeatures features = c.features;
        features.sixel_most_width = 1000;
        features.sixel_most_height = 1000;
        const auto renderer = make_terminal_renderer(c.mode, features, c.size);
        EXPECT_EQ(renderer->picture_cells(), c.picture);
        std::string out;
        append_terminal_help(out, c.mode, c.size, renderer->picture_cells());
        TerminalEmulator emulator = emulator_for(c.size);
        emulator.feed(out);
        int first_row = -1;
        for (int row = 0; row < c.size.rows && first_row < 0; ++row) {
            if (emulator.grid().text(row).find("linesketch keys") != std::string::npos) {
                first_row = row;
            }
        }
        EXPECT_EQ(first_row, (c.picture.rows - box_height) / 2 + 1);
        ASSERT_GE(first_row, 0);
        EXPECT_EQ(static_cast<int>(emulator.grid().text(first_row).find("linesketch keys")),
                  (c.picture.columns - box_width) / 2 + 2);
    }
    // A picture smaller than the box: the box stays inside the terminal.
    std::string out;
    append_terminal_help(out, TerminalMode::compact, terminal(60, 30), {0, 0, 20, 10});
    TerminalEmulator emulator(60, 30);
    emulator.feed(out);
    EXPECT_FALSE(has_problems(emulator));
    EXPECT_NE(emulator.grid().text(1).find("linesketch keys"), std::string::npos);
}

// Over a kitty picture, which lies below the text, one stretched pixel
// below the text gives the box its colour; the picture's own images lie
// below it.
TEST(TerminalHelp, OverAKittyPictureABoxImageLiesBetweenThePictureAndTheText) {
    std::string help;
    append_terminal_help(help, TerminalMode::kitty, terminal(200, 60, 10, 20));
    EXPECT_NE(help.find("z=-1"), std::string::npos);
    EXPECT_NE(help.find(",c="), std::string::npos);
    const auto renderer =
        make_terminal_renderer(TerminalMode::kitty, kitty, terminal(200, 60, 10, 20));
    const std::string picture = render(*renderer, editor_screen(""));
    EXPECT_NE(picture.find("z=-2"), std::string::npos);
}

}  // namespace
}  // namespace linesketch
