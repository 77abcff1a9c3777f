#pragma once

namespace linesketch {

// Where the screen goes in the window's real pixels, and how it gets there.
struct FrameLayout {
    int x = 0;  // the picture's rectangle in the window
    int y = 0;
    int width = 0;
    int height = 0;
    // Whole multiples, per axis, that the screen is first enlarged by with
    // nearest neighbour; a smooth step then shrinks each axis to the
    // rectangle by less than one multiple. 0 when the rectangle is itself a
    // whole multiple and needs no smooth step.
    int prescale_x = 0;
    int prescale_y = 0;
    friend bool operator==(const FrameLayout&, const FrameLayout&) = default;
};

// Called for every frame: the largest picture of the monitor's shape (each
// pixel 1.2 times as tall as wide, or square) that fits the window, centred
// on black. A window smaller than the picture at scale 1 crops it from the top
// left, where the status line is, instead of squeezing screen pixels into
// less than one window pixel.
FrameLayout frame_layout(int output_width, int output_height, bool square_pixels);

// The height the 200 rows are shown at for 320 columns: 240 on a 4:3 monitor.
int shown_height(bool square_pixels);

}  // namespace linesketch
