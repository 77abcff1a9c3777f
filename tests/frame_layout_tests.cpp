#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "hosts/window/frame_damage.h"
#include "hosts/window/frame_layout.h"

namespace linesketch {
namespace {

struct LayoutCase {
    const char* name;
    int output_width;
    int output_height;
    bool square_pixels;
    FrameLayout layout;
};

TEST(WindowFrameLayoutTest, FitsThePictureCrispAndNeverBelowScaleOne) {
    const std::vector<LayoutCase> cases = {
        {"scale 1, monitor shape", 320, 240, false, {0, 0, 320, 240, 1, 2}},
        {"scale 1, square pixels", 320, 200, true, {0, 0, 320, 200, 0, 0}},
        {"scale 4, square pixels", 1280, 800, true, {0, 0, 1280, 800, 0, 0}},
        // Columns are enlarged 4 times exactly; only rows take a smooth step.
        {"scale 4, monitor shape", 1280, 960, false, {0, 0, 1280, 960, 4, 5}},
        {"letterboxed left and right", 1920, 1080, false, {240, 0, 1440, 1080, 5, 6}},
        {"letterboxed above and below", 640, 1000, true, {0, 300, 640, 400, 0, 0}},
        // A window manager that ignores the minimum size: cropped, not squeezed.
        {"squeezed to 320 x 200", 320, 200, false, {0, 0, 320, 240, 1, 2}},
        {"tiny", 100, 50, true, {0, 0, 320, 200, 0, 0}},
        {"narrow and tall", 200, 900, false, {0, 0, 320, 240, 1, 2}},
    };
    for (const LayoutCase& test : cases) {
        EXPECT_EQ(frame_layout(test.output_width, test.output_height, test.square_pixels),
                  test.layout)
            << test.name;
    }
}

struct PointCase {
    const char* name;
    int output_width;
    int output_height;
    bool square_pixels;
    int x;  // the window pixel
    int y;
    PicturePoint picture;
};

// A window pixel is read back as the picture pixel drawn there, and a point
// off the picture (the black bars, past the window's edge) as the nearest on
// its edge.
TEST(WindowFrameLayoutTest, AWindowPixelIsThePicturePixelShownThere) {
    const std::vector<PointCase> cases = {
        {"scale 1 square, top left", 320, 200, true, 0, 0, {0, 0}},
        {"scale 1 square, bottom right", 320, 200, true, 319, 199, {319, 199}},
        {"scale 2 square, both of a pair", 640, 400, true, 321, 201, {160, 100}},
        {"scale 2 square, the next pair", 640, 400, true, 322, 202, {161, 101}},
        {"scale 4 monitor shape, the centre", 1280, 960, false, 640, 480, {160, 100}},
        // Rows are 4.8 window pixels tall: row 1 starts at 4.8, so window row 4
        // still shows row 0 and row 5 shows row 1.
        {"scale 4 monitor shape, row 0's last", 1280, 960, false, 3, 4, {0, 0}},
        {"scale 4 monitor shape, row 1's first", 1280, 960, false, 4, 5, {1, 1}},
        {"scale 4 monitor shape, the bottom right", 1280, 960, false, 1279, 959, {319, 199}},
        {"scale 3 monitor shape, the centre", 960, 720, false, 480, 360, {160, 100}},
        // 1920 x 1080: the picture 1440 wide from x = 240.
        {"letterboxed, the picture's left edge", 1920, 1080, false, 240, 540, {0, 100}},
        {"letterboxed, in the left bar", 1920, 1080, false, 10, 540, {0, 100}},
        {"letterboxed, in the right bar", 1920, 1080, false, 1900, 0, {319, 0}},
        {"letterboxed, the last column", 1920, 1080, false, 1679, 1079, {319, 199}},
        // 640 x 1000 with square pixels: the picture 400 tall from y = 300.
        {"letterboxed above", 640, 1000, true, 100, 5, {50, 0}},
        {"letterboxed below", 640, 1000, true, 100, 999, {50, 199}},
        {"past the window's top left", 640, 400, true, -40, -3, {0, 0}},
        {"past the window's bottom right", 640, 400, true, 5000, 5000, {319, 199}},
        // A window smaller than the picture shows its top left at scale 1.
        {"cropped window", 200, 100, true, 150, 90, {150, 90}},
    };
    for (const PointCase& test : cases) {
        const FrameLayout layout =
            frame_layout(test.output_width, test.output_height, test.square_pixels);
        EXPECT_EQ(picture_point(layout, test.x, test.y), test.picture) << test.name;
    }
}

// Every window pixel of the picture that window_pixel_of gives a screen
// pixel shows that pixel, and the next screen pixel starts right after.
TEST(WindowFrameLayoutTest, EachScreenPixelsWindowPixelsShowIt) {
    for (const int size : {320, 640, 960, 1000, 1280, 1440}) {
        for (int index = 0; index < Screen::width; ++index) {
            const int first = window_pixel_of(index, size, Screen::width);
            const int end = window_pixel_of(index + 1, size, Screen::width);
            ASSERT_LT(first, end) << size << " " << index;
            EXPECT_EQ(screen_pixel_at(first, size, Screen::width), index) << size;
            EXPECT_EQ(screen_pixel_at(end - 1, size, Screen::width), index) << size;
        }
        EXPECT_EQ(window_pixel_of(Screen::width, size, Screen::width), size);
    }
}

// A scale asked for that does not fit gives way to the largest whose window,
// with the window manager's frame around it, fits the desktop less its
// panels.
TEST(WindowFrameLayoutTest, AScaleThatDoesNotFitGivesWayToTheLargestThatFitsWithItsFrame) {
    struct ScaleCase {
        const char* name;
        int wanted;
        int usable_width;
        int usable_height;
        WindowBorders borders;
        bool square_pixels;
        int scale;
    };
    const std::vector<ScaleCase> cases = {
        {"fits", 3, 1920, 1080, {}, false, 3},
        {"no frame: 960 x 720 in 1024 x 768", 10, 1024, 768, {}, false, 3},
        {"exactly", 3, 960, 720, {}, false, 3},
        // 9 x 240 is 2160; 1080 less a panel of 40 and a title of 30 takes 4.
        {"a panel and a title bar", 9, 1920, 1040, {30, 1, 5, 1}, false, 4},
        {"the frame alone tips it", 3, 1000, 740, {20, 1, 5, 1}, false, 2},
        {"the frame's sides", 3, 961, 720, {0, 1, 0, 1}, true, 2},
        {"square pixels fit more rows", 4, 1280, 810, {10, 0, 0, 0}, true, 4},
        {"nothing fits: scale 1", 4, 300, 200, {20, 1, 5, 1}, false, 1},
    };
    for (const ScaleCase& test : cases) {
        EXPECT_EQ(fitting_scale(test.wanted, test.usable_width, test.usable_height, test.borders,
                                test.square_pixels),
                  test.scale)
            << test.name;
    }
}

struct DamageCase {
    const char* name;
    std::vector<std::array<int, 2>> changed;  // pixels that change
    std::size_t most;
    std::vector<ScreenRect> rects;
};

TEST(WindowFrameDamageTest, OnlyWhatChangedIsSentInFewRectangles) {
    const std::vector<DamageCase> cases = {
        {"nothing", {}, 8, {}},
        {"one pixel", {{160, 100}}, 8, {{160, 100, 1, 1}}},
        {"the corners", {{0, 0}, {319, 199}}, 8, {{0, 0, 1, 1}, {319, 199, 1, 1}}},
        // A cursor's step and the status line: two rectangles, not one that
        // spans the rows between.
        {"a step and the status line",
         {{8, 2}, {30, 2}, {160, 100}, {165, 100}, {165, 101}},
         8,
         {{8, 2, 23, 1}, {160, 100, 6, 2}}},
        {"rows next to each other join", {{10, 50}, {20, 51}}, 8, {{10, 50, 11, 2}}},
        {"too many: the nearest merge",
         {{0, 0}, {0, 10}, {0, 12}, {5, 100}},
         2,
         {{0, 0, 1, 13}, {5, 100, 1, 1}}},
    };
    for (const DamageCase& test : cases) {
        Screen::Pixels before{};
        Screen::Pixels now{};
        for (const auto& [x, y] : test.changed) {
            now[static_cast<std::size_t>(y) * Screen::width + static_cast<std::size_t>(x)] = 7;
        }
        EXPECT_EQ(changed_rects(before, now, test.most), test.rects) << test.name;
    }
}

}  // namespace
}  // namespace linesketch
