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

// Which screen column (or row) a window pixel shows, for the window pixel at
// offset from the picture's edge of a picture size wide (or high) for count
// screen pixels: floor(offset * count / size). The window draws each pixel
// by it and the pointer is read back by it, so that a click lands on the
// screen pixel shown under it.
inline int screen_pixel_at(int offset, int size, int count) {
    return static_cast<int>(static_cast<long long>(offset) * count / size);
}

// The first window pixel (from the picture's edge) that shows screen pixel
// index: the smallest offset whose screen_pixel_at is index. The pixels of
// screen pixels first..last are [window_pixel_of(first), window_pixel_of(last + 1)).
inline int window_pixel_of(int index, int size, int count) {
    return static_cast<int>((static_cast<long long>(index) * size + count - 1) / count);
}

// A pixel of the 320 x 200 picture.
struct PicturePoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const PicturePoint&, const PicturePoint&) = default;
};

// The picture pixel shown at the window pixel (x, y): a point off the
// picture, in the black bars around it or past the window's edge, takes the
// nearest pixel of the picture's edge.
PicturePoint picture_point(const FrameLayout& layout, int x, int y);

// The height the 200 rows are shown at for 320 columns: 240 on a 4:3 monitor.
int shown_height(bool square_pixels);

// The frame a window manager puts around a window, in pixels on each side.
struct WindowBorders {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
};

// The largest scale from 1 to wanted whose window (the picture at that whole
// multiple, with the borders around it) fits an area of usable_width x
// usable_height: the desktop less its panels. 1 where none fits.
int fitting_scale(int wanted, int usable_width, int usable_height, const WindowBorders& borders,
                  bool square_pixels);

}  // namespace linesketch
