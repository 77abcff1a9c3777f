#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/font.h"
#include "platform/number_text.h"
#include "platform/palette.h"
#include "platform/screen.h"
#include "support/named_case.h"
#include "support/screen_text.h"

namespace linesketch {

void PrintTo(const Rgb& colour, std::ostream* out) {
    *out << '(' << int{colour.r} << ", " << int{colour.g} << ", " << int{colour.b} << ')';
}

namespace {

using testing::PrintTo;

using Pixel = std::pair<int, int>;

std::set<Pixel> lit_pixels(const Screen& screen) {
    std::set<Pixel> lit;
    for (int y = 0; y < Screen::height; ++y) {
        for (int x = 0; x < Screen::width; ++x) {
            if (screen.pixel(x, y) != 0) {
                lit.insert({x, y});
            }
        }
    }
    return lit;
}

std::set<Pixel> line_pixels(float x1, float y1, float x2, float y2) {
    Screen screen;
    screen.plot_line(x1, y1, x2, y2, 10);
    return lit_pixels(screen);
}

struct LineCase {
    const char* name;
    float x1, y1, x2, y2;
    std::set<Pixel> expected;
};

class PlatformPlotLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(PlatformPlotLineTest, PaintsThePixelsOfTheQuarterPixelRuleInEitherOrder) {
    const LineCase& line = GetParam();
    EXPECT_EQ(line_pixels(line.x1, line.y1, line.x2, line.y2), line.expected);
    EXPECT_EQ(line_pixels(line.x2, line.y2, line.x1, line.y1), line.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PlatformPlotLineTest,
    ::testing::Values(
        // The minor coordinate steps a quarter pixel early, not at the half.
        LineCase{"shallow", 0, 0, 4, 1, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        LineCase{
            "shallow_down_left",
            10,
            20,
            2,
            17,
            {{2, 17}, {3, 18}, {4, 18}, {5, 18}, {6, 19}, {7, 19}, {8, 20}, {9, 20}, {10, 20}}},
        LineCase{"steep", 0, 0, 1, 4, {{0, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}},
        LineCase{
            "steep_rising", 5, 10, 7, 4, {{5, 10}, {6, 9}, {6, 8}, {6, 7}, {7, 6}, {7, 5}, {7, 4}}},
        LineCase{"diagonal", 3, 3, 6, 0, {{3, 3}, {4, 2}, {5, 1}, {6, 0}}},
        LineCase{"vertical", 7, 9, 7, 5, {{7, 5}, {7, 6}, {7, 7}, {7, 8}, {7, 9}}},
        LineCase{"horizontal", 317, 199, 319, 199, {{317, 199}, {318, 199}, {319, 199}}},
        LineCase{"point", 160, 100, 160, 100, {{160, 100}}},
        LineCase{"clipped_at_the_edges", -2, 0, 2, 0, {{0, 0}, {1, 0}, {2, 0}}}),
    testing::case_name);

TEST(PlatformPlotLineTest, ASegmentAcrossTheScreenHasOnePixelPerColumn) {
    const auto pixels = line_pixels(5, 5, 315, 195);
    EXPECT_EQ(pixels.size(), 311U);
    EXPECT_TRUE(pixels.count({5, 5}) == 1 && pixels.count({315, 195}) == 1);
}

TEST(PlatformScreenTest, PointsOffTheScreenPaintNothing) {
    Screen screen;
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{
             {-1, -1}, {320, 0}, {0, 200}, {-0.6F, 5}, {319.6F, 5}}) {
        screen.plot_point(x, y, 12);
    }
    EXPECT_TRUE(lit_pixels(screen).empty());
}

TEST(PlatformScreenTest, CoordinatesRoundToTheNearestWholePixelWithTiesToEven) {
    Screen screen;
    screen.plot_point(2.5F, 3.5F, 9);
    screen.plot_point(10.4F, 0.6F, 9);
    EXPECT_EQ(lit_pixels(screen), (std::set<Pixel>{{2, 4}, {10, 1}}));
}

TEST(PlatformScreenTest, APlotWithoutColourTakesTheCurrentColourAndKeepsIt) {
    Screen screen;
    EXPECT_EQ(screen.text_color(), 15);
    screen.set_text_color(8);
    screen.plot_point(1, 1);
    screen.plot_point(2, 2, 4);
    EXPECT_EQ(screen.pixel(1, 1), 8);
    EXPECT_EQ(screen.pixel(2, 2), 4);
    EXPECT_EQ(screen.text_color(), 8);
}

TEST(PlatformScreenTest, SpacesBlankWholeCells) {
    Screen screen;
    for (int y = 0; y < Screen::height; ++y) {
        for (int x = 0; x < Screen::width; ++x) {
            screen.plot_point(static_cast<float>(x), static_cast<float>(y), 3);
        }
    }
    screen.locate(1, 19);
    screen.write_text("     ", false);
    EXPECT_EQ(testing::count_pixels(screen, 0), 40 * 8);
    EXPECT_EQ(testing::count_pixels(screen, 0, 144, 0, 183, 7), 40 * 8);
}

TEST(PlatformScreenTest, TextPaintsGlyphInkOverBlackAndAdvances) {
    Screen screen;
    screen.set_text_color(14);
    screen.locate(1, 3);
    screen.write_text("Hi!", false);
    EXPECT_EQ(screen.text_column(), 6);
    screen.write_text("", true);
    EXPECT_EQ(screen.text_row(), 2);
    EXPECT_EQ(screen.text_column(), 1);
    const testing::TextRow row = testing::read_text_row(screen, 1);
    EXPECT_EQ(row.text.substr(0, 6), "  Hi! ");
    EXPECT_EQ(row.colours.substr(0, 6), "..EEE.");
}

TEST(PlatformScreenTest, TextPastColumnFortyContinuesOnTheNextRow) {
    Screen screen;
    screen.locate(1, 39);
    screen.write_text("abc", false);
    EXPECT_EQ(testing::read_text_row(screen, 1).text.substr(38), "ab");
    EXPECT_EQ(testing::read_text_row(screen, 2).text.substr(0, 1), "c");
}

TEST(PlatformScreenTest, ALineEndOnTheBottomRowMovesTheScreenUpOneRow) {
    Screen screen;
    screen.locate(25, 1);
    screen.write_text("Z", true);
    EXPECT_EQ(screen.text_row(), 25);
    EXPECT_EQ(testing::read_text_row(screen, 24).text.substr(0, 1), "Z");
    EXPECT_EQ(testing::read_text_row(screen, 25).text.substr(0, 1), " ");
}

TEST(PlatformScreenTest, ClearBlanksEveryPixelAndHomesTheTextButKeepsTheColour) {
    Screen screen;
    screen.set_text_color(8);
    screen.plot_line(0, 0, 319, 199, 10);
    screen.locate(5, 7);
    screen.clear_screen();
    EXPECT_TRUE(lit_pixels(screen).empty());
    EXPECT_EQ(screen.text_row(), 1);
    EXPECT_EQ(screen.text_column(), 1);
    EXPECT_EQ(screen.text_color(), 8);
}

TEST(PlatformScreenTest, RewritingTextRepaintsWhatWasDrawnOverIt) {
    Screen screen;
    screen.set_text_color(14);
    screen.locate(1, 1);
    screen.write_text("AB", false);
    screen.plot_point(1, 1, 10);        // over the A
    screen.plot_line(8, 7, 15, 7, 10);  // along the bottom of the B
    screen.locate(1, 1);
    screen.write_text("AB", false);
    EXPECT_EQ(testing::read_text_row(screen, 1).text.substr(0, 3), "AB ");
    EXPECT_EQ(testing::count_pixels(screen, 10), 0);
    // The same character in another colour is painted anew too.
    screen.set_text_color(11);
    screen.locate(1, 1);
    screen.write_text("A", false);
    EXPECT_EQ(testing::read_text_row(screen, 1).colours.substr(0, 2), "BE");
}

TEST(PlatformScreenTest, RevisionGrowsOnlyWhenAPixelChanges) {
    Screen screen;
    screen.locate(1, 1);
    screen.write_text("X: ", false);
    const auto after_text = screen.revision();
    screen.locate(1, 1);
    screen.write_text("X: ", false);
    screen.plot_point(-1, -1, 9);
    EXPECT_EQ(screen.revision(), after_text);
    screen.plot_point(5, 5, 9);
    EXPECT_GT(screen.revision(), after_text);
}

// Text written, written over and plotted into in turns must leave the pixels
// exactly as one screen that was only given the end result.
struct LayeredTextCase {
    const char* name;
    void (*layers)(Screen&);
    void (*end_result)(Screen&);
};

void write_at(Screen& screen, int row, int column, int colour, std::string_view text) {
    screen.locate(row, column);
    screen.set_text_color(colour);
    screen.write_text(text, false);
}

TEST(PlatformScreenTest, TextWrittenOverAndBackLeavesThePixelsOfItsLastWriting) {
    const std::vector<LayeredTextCase> cases = {
        {"blanked and written back",
         [](Screen& s) {
             write_at(s, 1, 1, 14, "X: 160");
             write_at(s, 1, 1, 14, "      ");
             write_at(s, 1, 1, 14, "X: 160");
         },
         [](Screen& s) { write_at(s, 1, 1, 14, "X: 160"); }},
        {"written over in another colour",
         [](Screen& s) {
             write_at(s, 2, 5, 14, "ab");
             write_at(s, 2, 5, 11, "cd");
         },
         [](Screen& s) { write_at(s, 2, 5, 11, "cd"); }},
        {"a plot after text lands on the text",
         [](Screen& s) {
             write_at(s, 1, 1, 14, "AB");
             s.plot_point(9, 1, 12);
         },
         [](Screen& s) {
             write_at(s, 1, 1, 14, "AB");
             (void)s.pixel(0, 0);  // the text is on the pixels before the plot
             s.plot_point(9, 1, 12);
         }},
        {"a line through text, then text over the line",
         [](Screen& s) {
             write_at(s, 1, 1, 14, "WWW");
             s.plot_line(0, 3, 23, 3, 10);
             write_at(s, 1, 2, 14, "W");
         },
         [](Screen& s) {
             write_at(s, 1, 1, 14, "W W");
             s.plot_line(0, 3, 7, 3, 10);
             s.plot_line(16, 3, 23, 3, 10);
             write_at(s, 1, 2, 14, "W");
         }},
        {"cleared before it was shown",
         [](Screen& s) {
             write_at(s, 3, 3, 15, "gone");
             s.clear_screen();
         },
         [](Screen& /*s*/) {}},
    };
    for (const LayeredTextCase& test : cases) {
        Screen layered;
        test.layers(layered);
        Screen direct;
        test.end_result(direct);
        EXPECT_EQ(layered.pixels(), direct.pixels()) << test.name;
    }
}

TEST(PlatformScreenTest, TextWrittenOverAndBackChangesNoRevision) {
    Screen screen;
    write_at(screen, 1, 1, 14, "X: 160");
    const auto shown = screen.revision();
    write_at(screen, 1, 1, 14, "      ");
    write_at(screen, 1, 1, 14, "X: 160");
    EXPECT_EQ(screen.revision(), shown);
    write_at(screen, 1, 1, 14, "X: 165");
    EXPECT_GT(screen.revision(), shown);
}

TEST(PlatformNumberTextTest, WritesASignPlaceTheDigitsAndASpace) {
    const std::vector<std::pair<float, std::string>> cases = {
        {160, " 160 "}, {5, " 5 "}, {0, " 0 "}, {315, " 315 "}, {-1, "-1 "}, {1e6F, " 1000000 "},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(number_text(value), text) << value;
    }
}

TEST(PlatformPaletteTest, HoldsTheDefaultVgaColours) {
    const Palette& palette = default_palette();
    EXPECT_EQ(palette[0], (Rgb{0, 0, 0}));
    EXPECT_EQ(palette[4], (Rgb{170, 0, 0}));
    EXPECT_EQ(palette[6], (Rgb{170, 85, 0}));
    EXPECT_EQ(palette[8], (Rgb{85, 85, 85}));
    EXPECT_EQ(palette[10], (Rgb{85, 255, 85}));
    EXPECT_EQ(palette[13], (Rgb{255, 85, 255}));
    EXPECT_EQ(palette[15], (Rgb{255, 255, 255}));
    EXPECT_EQ(palette[16], (Rgb{0, 0, 0}));
    EXPECT_EQ(palette[23], (Rgb{97, 97, 97}));
    EXPECT_EQ(palette[31], (Rgb{255, 255, 255}));
    EXPECT_EQ(palette[32], (Rgb{0, 0, 255}));
    EXPECT_EQ(palette[40], (Rgb{255, 0, 0}));
    EXPECT_EQ(palette[44], (Rgb{255, 255, 0}));
    EXPECT_EQ(palette[56], (Rgb{125, 125, 255}));
    EXPECT_EQ(palette[104], (Rgb{0, 0, 113}));
    EXPECT_EQ(palette[247], (Rgb{45, 49, 65}));
    for (int i = 248; i < 256; ++i) {
        EXPECT_EQ(palette[static_cast<std::size_t>(i)], (Rgb{0, 0, 0})) << i;
    }
}

// The card's own 6-bit levels for all 256 entries, written out as the card
// loads them, so that any one entry that drifts shows.
// clang-format off
constexpr std::array<std::array<int, 3>, 256> vga_levels = {{
    // the 16 text colours
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
    {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
    {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
    {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F},
    // 16 greys
    {0x00, 0x00, 0x00}, {0x05, 0x05, 0x05}, {0x08, 0x08, 0x08}, {0x0B, 0x0B, 0x0B},
    {0x0E, 0x0E, 0x0E}, {0x11, 0x11, 0x11}, {0x14, 0x14, 0x14}, {0x18, 0x18, 0x18},
    {0x1C, 0x1C, 0x1C}, {0x20, 0x20, 0x20}, {0x24, 0x24, 0x24}, {0x28, 0x28, 0x28},
    {0x2D, 0x2D, 0x2D}, {0x32, 0x32, 0x32}, {0x38, 0x38, 0x38}, {0x3F, 0x3F, 0x3F},
    // hue wheel, bright, strong
    {0x00, 0x00, 0x3F}, {0x10, 0x00, 0x3F}, {0x1F, 0x00, 0x3F}, {0x2F, 0x00, 0x3F},
    {0x3F, 0x00, 0x3F}, {0x3F, 0x00, 0x2F}, {0x3F, 0x00, 0x1F}, {0x3F, 0x00, 0x10},
    {0x3F, 0x00, 0x00}, {0x3F, 0x10, 0x00}, {0x3F, 0x1F, 0x00}, {0x3F, 0x2F, 0x00},
    {0x3F, 0x3F, 0x00}, {0x2F, 0x3F, 0x00}, {0x1F, 0x3F, 0x00}, {0x10, 0x3F, 0x00},
    {0x00, 0x3F, 0x00}, {0x00, 0x3F, 0x10}, {0x00, 0x3F, 0x1F}, {0x00, 0x3F, 0x2F},
    {0x00, 0x3F, 0x3F}, {0x00, 0x2F, 0x3F}, {0x00, 0x1F, 0x3F}, {0x00, 0x10, 0x3F},
    // hue wheel, bright, medium
    {0x1F, 0x1F, 0x3F}, {0x27, 0x1F, 0x3F}, {0x2F, 0x1F, 0x3F}, {0x37, 0x1F, 0x3F},
    {0x3F, 0x1F, 0x3F}, {0x3F, 0x1F, 0x37}, {0x3F, 0x1F, 0x2F}, {0x3F, 0x1F, 0x27},
    {0x3F, 0x1F, 0x1F}, {0x3F, 0x27, 0x1F}, {0x3F, 0x2F, 0x1F}, {0x3F, 0x37, 0x1F},
    {0x3F, 0x3F, 0x1F}, {0x37, 0x3F, 0x1F}, {0x2F, 0x3F, 0x1F}, {0x27, 0x3F, 0x1F},
    {0x1F, 0x3F, 0x1F}, {0x1F, 0x3F, 0x27}, {0x1F, 0x3F, 0x2F}, {0x1F, 0x3F, 0x37},
    {0x1F, 0x3F, 0x3F}, {0x1F, 0x37, 0x3F}, {0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x3F},
    // hue wheel, bright, pale
    {0x2D, 0x2D, 0x3F}, {0x31, 0x2D, 0x3F}, {0x36, 0x2D, 0x3F}, {0x3A, 0x2D, 0x3F},
    {0x3F, 0x2D, 0x3F}, {0x3F, 0x2D, 0x3A}, {0x3F, 0x2D, 0x36}, {0x3F, 0x2D, 0x31},
    {0x3F, 0x2D, 0x2D}, {0x3F, 0x31, 0x2D}, {0x3F, 0x36, 0x2D}, {0x3F, 0x3A, 0x2D},
    {0x3F, 0x3F, 0x2D}, {0x3A, 0x3F, 0x2D}, {0x36, 0x3F, 0x2D}, {0x31, 0x3F, 0x2D},
    {0x2D, 0x3F, 0x2D}, {0x2D, 0x3F, 0x31}, {0x2D, 0x3F, 0x36}, {0x2D, 0x3F, 0x3A},
    {0x2D, 0x3F, 0x3F}, {0x2D, 0x3A, 0x3F}, {0x2D, 0x36, 0x3F}, {0x2D, 0x31, 0x3F},
    // hue wheel, medium, strong
    {0x00, 0x00, 0x1C}, {0x07, 0x00, 0x1C}, {0x0E, 0x00, 0x1C}, {0x15, 0x00, 0x1C},
    {0x1C, 0x00, 0x1C}, {0x1C, 0x00, 0x15}, {0x1C, 0x00, 0x0E}, {0x1C, 0x00, 0x07},
    {0x1C, 0x00, 0x00}, {0x1C, 0x07, 0x00}, {0x1C, 0x0E, 0x00}, {0x1C, 0x15, 0x00},
    {0x1C, 0x1C, 0x00}, {0x15, 0x1C, 0x00}, {0x0E, 0x1C, 0x00}, {0x07, 0x1C, 0x00},
    {0x00, 0x1C, 0x00}, {0x00, 0x1C, 0x07}, {0x00, 0x1C, 0x0E}, {0x00, 0x1C, 0x15},
    {0x00, 0x1C, 0x1C}, {0x00, 0x15, 0x1C}, {0x00, 0x0E, 0x1C}, {0x00, 0x07, 0x1C},
    // hue wheel, medium, medium
    {0x0E, 0x0E, 0x1C}, {0x11, 0x0E, 0x1C}, {0x15, 0x0E, 0x1C}, {0x18, 0x0E, 0x1C},
    {0x1C, 0x0E, 0x1C}, {0x1C, 0x0E, 0x18}, {0x1C, 0x0E, 0x15}, {0x1C, 0x0E, 0x11},
    {0x1C, 0x0E, 0x0E}, {0x1C, 0x11, 0x0E}, {0x1C, 0x15, 0x0E}, {0x1C, 0x18, 0x0E},
    {0x1C, 0x1C, 0x0E}, {0x18, 0x1C, 0x0E}, {0x15, 0x1C, 0x0E}, {0x11, 0x1C, 0x0E},
    {0x0E, 0x1C, 0x0E}, {0x0E, 0x1C, 0x11}, {0x0E, 0x1C, 0x15}, {0x0E, 0x1C, 0x18},
    {0x0E, 0x1C, 0x1C}, {0x0E, 0x18, 0x1C}, {0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x1C},
    // hue wheel, medium, pale
    {0x14, 0x14, 0x1C}, {0x16, 0x14, 0x1C}, {0x18, 0x14, 0x1C}, {0x1A, 0x14, 0x1C},
    {0x1C, 0x14, 0x1C}, {0x1C, 0x14, 0x1A}, {0x1C, 0x14, 0x18}, {0x1C, 0x14, 0x16},
    {0x1C, 0x14, 0x14}, {0x1C, 0x16, 0x14}, {0x1C, 0x18, 0x14}, {0x1C, 0x1A, 0x14},
    {0x1C, 0x1C, 0x14}, {0x1A, 0x1C, 0x14}, {0x18, 0x1C, 0x14}, {0x16, 0x1C, 0x14},
    {0x14, 0x1C, 0x14}, {0x14, 0x1C, 0x16}, {0x14, 0x1C, 0x18}, {0x14, 0x1C, 0x1A},
    {0x14, 0x1C, 0x1C}, {0x14, 0x1A, 0x1C}, {0x14, 0x18, 0x1C}, {0x14, 0x16, 0x1C},
    // hue wheel, dark, strong
    {0x00, 0x00, 0x10}, {0x04, 0x00, 0x10}, {0x08, 0x00, 0x10}, {0x0C, 0x00, 0x10},
    {0x10, 0x00, 0x10}, {0x10, 0x00, 0x0C}, {0x10, 0x00, 0x08}, {0x10, 0x00, 0x04},
    {0x10, 0x00, 0x00}, {0x10, 0x04, 0x00}, {0x10, 0x08, 0x00}, {0x10, 0x0C, 0x00},
    {0x10, 0x10, 0x00}, {0x0C, 0x10, 0x00}, {0x08, 0x10, 0x00}, {0x04, 0x10, 0x00},
    {0x00, 0x10, 0x00}, {0x00, 0x10, 0x04}, {0x00, 0x10, 0x08}, {0x00, 0x10, 0x0C},
    {0x00, 0x10, 0x10}, {0x00, 0x0C, 0x10}, {0x00, 0x08, 0x10}, {0x00, 0x04, 0x10},
    // hue wheel, dark, medium
    {0x08, 0x08, 0x10}, {0x0A, 0x08, 0x10}, {0x0C, 0x08, 0x10}, {0x0E, 0x08, 0x10},
    {0x10, 0x08, 0x10}, {0x10, 0x08, 0x0E}, {0x10, 0x08, 0x0C}, {0x10, 0x08, 0x0A},
    {0x10, 0x08, 0x08}, {0x10, 0x0A, 0x08}, {0x10, 0x0C, 0x08}, {0x10, 0x0E, 0x08},
    {0x10, 0x10, 0x08}, {0x0E, 0x10, 0x08}, {0x0C, 0x10, 0x08}, {0x0A, 0x10, 0x08},
    {0x08, 0x10, 0x08}, {0x08, 0x10, 0x0A}, {0x08, 0x10, 0x0C}, {0x08, 0x10, 0x0E},
    {0x08, 0x10, 0x10}, {0x08, 0x0E, 0x10}, {0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x10},
    // hue wheel, dark, pale
    {0x0B, 0x0B, 0x10}, {0x0C, 0x0B, 0x10}, {0x0D, 0x0B, 0x10}, {0x0F, 0x0B, 0x10},
    {0x10, 0x0B, 0x10}, {0x10, 0x0B, 0x0F}, {0x10, 0x0B, 0x0D}, {0x10, 0x0B, 0x0C},
    {0x10, 0x0B, 0x0B}, {0x10, 0x0C, 0x0B}, {0x10, 0x0D, 0x0B}, {0x10, 0x0F, 0x0B},
    {0x10, 0x10, 0x0B}, {0x0F, 0x10, 0x0B}, {0x0D, 0x10, 0x0B}, {0x0C, 0x10, 0x0B},
    {0x0B, 0x10, 0x0B}, {0x0B, 0x10, 0x0C}, {0x0B, 0x10, 0x0D}, {0x0B, 0x10, 0x0F},
    {0x0B, 0x10, 0x10}, {0x0B, 0x0F, 0x10}, {0x0B, 0x0D, 0x10}, {0x0B, 0x0C, 0x10},
    // 8 blacks
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00},
}};
// clang-format on

TEST(PlatformPaletteTest, EveryEntryIsTheCardsLevelScaledToEightBits) {
    const Palette& palette = default_palette();
    for (std::size_t i = 0; i < vga_levels.size(); ++i) {
        // 0 stays 0 and 63 becomes 255; the levels between round to nearest.
        const auto eight_bits = [](int level) {
            return static_cast<std::uint8_t>(std::lround(level * 255.0 / 63.0));
        };
        const Rgb expected{eight_bits(vga_levels[i][0]), eight_bits(vga_levels[i][1]),
                           eight_bits(vga_levels[i][2])};
        EXPECT_EQ(palette[i], expected) << "entry " << i;
    }
}

TEST(PlatformFontTest, EveryPrintableCharacterHasItsOwnShapeAndOnlySpaceIsBlank) {
    std::set<Glyph> seen;
    for (int code = 32; code <= 126; ++code) {
        const Glyph& glyph = glyph_for(static_cast<unsigned char>(code));
        EXPECT_TRUE(seen.insert(glyph).second) << "duplicate shape for " << char(code);
        const bool blank = glyph == Glyph{};
        EXPECT_EQ(blank, code == ' ') << char(code);
        // The right-hand column stays blank so that characters never touch.
        for (const auto row : glyph) {
            EXPECT_EQ(row & 1, 0) << char(code);
        }
    }
    EXPECT_EQ(glyph_for(200), Glyph{});
}

}  // namespace
}  // namespace linesketch
