#include <gtest/gtest.h>

#include <vector>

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

TEST(FrameLayoutTest, FitsThePictureCrispAndNeverBelowScaleOne) {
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

}  // namespace
}  // namespace linesketch
