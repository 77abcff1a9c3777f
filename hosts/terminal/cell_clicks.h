#pragma once

#include <vector>

#include "hosts/terminal/terminal_renderer.h"

namespace linesketch {

// The grid points (the cursor's places) among the pixels a cell shows,
// nearest the middle first; the middle alone where the cell holds none.
std::vector<PicturePixel> grid_points_in(const PictureSpan& span, PicturePixel middle);

// Clicks on a terminal that reports the mouse in cells only (mlterm does),
// where a cell may show more than one grid point and some grid points are
// the nearest to no cell's middle: a click on a cell goes to the grid point
// nearest its middle, and each further click on the same cell to the next
// grid point it shows, round again after the last. A mark (a right click or
// a double click) on the cell the last click went to marks where that click
// went.
class CellClicks {
  public:
    PicturePixel press(int column, int row, const TerminalRenderer& renderer);
    PicturePixel mark(int column, int row, const TerminalRenderer& renderer) const;
    // The cells moved (a resize): the next click starts again.
    void forget() { pressed_ = false; }

  private:
    bool pressed_ = false;
    int column_ = 0;
    int row_ = 0;
    std::size_t step_ = 0;
    PicturePixel at_;
};

}  // namespace linesketch
