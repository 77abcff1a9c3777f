#include "hosts/window/frame_damage.h"

#include <algorithm>
#include <cstring>

namespace linesketch {

std::vector<ScreenRect> changed_rects(const Screen::Pixels& before, const Screen::Pixels& now,
                                      std::size_t most) {
    std::vector<ScreenRect> rects;
    int last_changed_row = -2;
    for (int y = 0; y < Screen::height; ++y) {
        const std::size_t start = static_cast<std::size_t>(y) * Screen::width;
        const std::uint8_t* old_row = before.data() + start;
        const std::uint8_t* new_row = now.data() + start;
        if (std::memcmp(old_row, new_row, Screen::width) == 0) {
            continue;
        }
        int first = 0;
        while (old_row[first] == new_row[first]) {
            ++first;
        }
        int last = Screen::width - 1;
        while (old_row[last] == new_row[last]) {
            --last;
        }
        if (last_changed_row == y - 1) {
            ScreenRect& band = rects.back();
            const int right = std::max(band.x + band.width, last + 1);
            band.x = std::min(band.x, first);
            band.width = right - band.x;
            band.height = y + 1 - band.y;
        } else {
            rects.push_back({first, y, last + 1 - first, 1});
        }
        last_changed_row = y;
    }
    // The two with the fewest rows between them become one, until few enough.
    while (rects.size() > std::max<std::size_t>(most, 1)) {
        std::size_t closest = 0;
        int gap = Screen::height;
        for (std::size_t i = 0; i + 1 < rects.size(); ++i) {
            const int between = rects[i + 1].y - (rects[i].y + rects[i].height);
            if (between < gap) {
                gap = between;
                closest = i;
            }
        }
        ScreenRect& first = rects[closest];
        const ScreenRect& second = rects[closest + 1];
        const int right = std::max(first.x + first.width, second.x + second.width);
        first.x = std::min(first.x, second.x);
        first.width = right - first.x;
        first.height = second.y + second.height - first.y;
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(closest) + 1);
    }
    return rects;
}

}  // namespace linesketch
