#include "editor/canvas.h"

#include "editor/colours.h"

namespace linesketch {

void paint_canvas(Screen& screen) {
    for (float x = 0; x <= 319; x += grid_pitch) {
        screen.plot_point(x, 199, colour_yellow);
    }
    for (float y = 0; y <= 199; y += grid_pitch) {
        screen.plot_point(0, y, colour_light_cyan);
    }
    screen.set_text_color(colour_dark_grey);
    // The grid takes the current colour, which is why the colour is set first.
    for (float y = grid_pitch; y <= 195; y += grid_pitch) {
        for (float x = grid_pitch; x <= 319; x += grid_pitch) {
            screen.plot_point(x, y);
        }
    }
}

}  // namespace linesketch
