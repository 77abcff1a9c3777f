#include "hosts/terminal/terminal_renderer.h"

#include <algorithm>
#include <cstring>

#include "hosts/terminal/cell_renderer.h"
#include "hosts/terminal/graphics_renderer.h"

namespace linesketch {
namespace graphics {
namespace {

// What a terminal that does not tell its pixels most likely has.
constexpr CellPixels assumed_cell = {8, 16};

}  // namespace

CellPixels cell_or_assumed(const TerminalSize& size) {
    const CellPixels cell = cell_pixels(size);
    return cell.known() ? cell : assumed_cell;
}

PicturePixel GraphicsRenderer::graphics_pixel(int column, int row, int scale) const {
    const CellPixels cell = cell_.known() ? cell_ : assumed_cell;
    // A report's cell (up to 99999) times a cell's pixels (up to 65535)
    // overflows an int.
    const auto middle = [scale](int cell_number, int cell_size, int largest) {
        const long long at =
            (static_cast<long long>(cell_number) * cell_size + cell_size / 2) / std::max(scale, 1);
        return static_cast<int>(std::clamp<long long>(at, 0, largest));
    };
    return {middle(column, cell.width, Screen::width - 1),
            middle(row, cell.height, Screen::height - 1)};
}

CellPixels cell_pixels(const TerminalSize& size) {
    if (size.columns <= 0 || size.rows <= 0 || size.pixel_width <= 0 || size.pixel_height <= 0) {
        return {};
    }
    return {size.pixel_width / size.columns, size.pixel_height / size.rows};
}

int kitty_fit(const TerminalSize& size) {
    if (size.columns <= 0 || size.rows <= 0) {
        return 0;
    }
    const CellPixels cell = cell_or_assumed(size);
    // The whole cells only: a window's pixels may hold a margin beyond them.
    const int width = size.columns * cell.width;
    const int height = size.rows * cell.height;
    return std::min({width / Screen::width, height / Screen::height, max_graphics_scale});
}

int sixel_fit(const TerminalSize& size, const TerminalFeatures& features) {
    if (size.columns <= 1 || size.rows <= 1) {
        return 0;
    }
    const CellPixels cell = cell_or_assumed(size);
    int width = size.columns * cell.width;
    int height = (size.rows - 1) * cell.height;
    // A terminal drops an image larger than its largest whole.
    if (features.sixel_most_width > 0 && features.sixel_most_height > 0) {
        width = std::min(width, features.sixel_most_width);
        height = std::min(height, features.sixel_most_height);
    }
    int scale = std::min(width / Screen::width, max_graphics_scale);
    while (scale > 0 && sixel_rows_padded(scale * Screen::height) > height) {
        --scale;
    }
    return scale;
}

std::optional<PicturePixel> GraphicsRenderer::graphics_pixel_at(int x, int y, int scale) const {
    if (!cell_.known()) {
        return std::nullopt;
    }
    return PicturePixel{std::clamp(x / std::max(scale, 1), 0, Screen::width - 1),
                        std::clamp(y / std::max(scale, 1), 0, Screen::height - 1)};
}

PictureSpan GraphicsRenderer::graphics_span(int column, int row, int scale) const {
    const CellPixels cell = cell_.known() ? cell_ : assumed_cell;
    const auto pixel = [scale](int cell_number, int cell_size, int largest) {
        const long long at = static_cast<long long>(cell_number) * cell_size / std::max(scale, 1);
        return static_cast<int>(std::clamp<long long>(at, 0, largest));
    };
    const auto last = [&](int cell_number, int cell_size, int largest) {
        const long long end = (static_cast<long long>(cell_number) + 1) * cell_size - 1;
        return static_cast<int>(std::clamp<long long>(end / std::max(scale, 1), 0, largest));
    };
    return {
        {pixel(column, cell.width, Screen::width - 1), pixel(row, cell.height, Screen::height - 1)},
        {last(column, cell.width, Screen::width - 1), last(row, cell.height, Screen::height - 1)}};
}

CellRect GraphicsRenderer::graphics_cells(int scale) const {
    const CellPixels cell = cell_.known() ? cell_ : assumed_cell;
    const int columns = (Screen::width * scale + cell.width - 1) / cell.width;
    const int rows = (Screen::height * scale + cell.height - 1) / cell.height;
    return {0, 0, std::min(columns, columns_), std::min(rows, rows_)};
}

}  // namespace graphics

bool find_changes(const Screen::Pixels& before, const Screen::Pixels& after, Changes& changes) {
    bool any = false;
    for (int y = 0; y < Screen::height; ++y) {
        const std::uint8_t* a = before.data() + static_cast<std::size_t>(y) * Screen::width;
        const std::uint8_t* b = after.data() + static_cast<std::size_t>(y) * Screen::width;
        RowChange& row = changes[static_cast<std::size_t>(y)];
        row = {};
        if (std::memcmp(a, b, Screen::width) == 0) {
            continue;
        }
        int first = 0;
        while (a[first] == b[first]) {
            ++first;
        }
        int last = Screen::width - 1;
        while (a[last] == b[last]) {
            --last;
        }
        row = {first, last};
        any = true;
    }
    return any;
}

TerminalMode choose_terminal_mode(const TerminalFeatures& features, const TerminalSize& size) {
    if (features.kitty_graphics && graphics::kitty_fit(size) >= 1) {
        return TerminalMode::kitty;
    }
    if (features.sixel && graphics::sixel_fit(size, features) >= 1) {
        return TerminalMode::sixel;
    }
    if (size.columns >= Screen::width && size.rows >= Screen::height / 2) {
        return TerminalMode::full;
    }
    if (size.columns >= Screen::width / 2 && size.rows >= Screen::height / 4) {
        return TerminalMode::half;
    }
    return TerminalMode::compact;
}

std::unique_ptr<TerminalRenderer> make_terminal_renderer(TerminalMode mode,
                                                         const TerminalFeatures& features,
                                                         const TerminalSize& size) {
    switch (mode) {
        case TerminalMode::kitty:
            return graphics::make_kitty_renderer(size);
        case TerminalMode::sixel:
            return graphics::make_sixel_renderer(size, features);
        case TerminalMode::full:
        case TerminalMode::half:
        case TerminalMode::compact:
            break;
    }
    return make_cell_renderer(mode, features, size);
}

bool too_small_for_text(TerminalMode mode, const TerminalSize& size) {
    return mode == TerminalMode::compact && (size.columns < Screen::text_columns || size.rows < 2);
}

std::string_view mode_name(TerminalMode mode) {
    switch (mode) {
        case TerminalMode::kitty:
            return "kitty";
        case TerminalMode::sixel:
            return "sixel";
        case TerminalMode::full:
            return "full";
        case TerminalMode::half:
            return "half";
        case TerminalMode::compact:
            return "compact";
    }
    return "compact";
}

Rgb xterm_colour(int index) {
    if (index >= 232 && index <= 255) {
        const auto level = static_cast<std::uint8_t>(8 + 10 * (index - 232));
        return {level, level, level};
    }
    if (index < 16 || index > 255) {
        return {};
    }
    static constexpr std::array<std::uint8_t, 6> cube = {0, 95, 135, 175, 215, 255};
    const int n = index - 16;
    return {cube[static_cast<std::size_t>(n / 36)], cube[static_cast<std::size_t>(n / 6 % 6)],
            cube[static_cast<std::size_t>(n % 6)]};
}

int nearest_xterm_colour(Rgb colour) {
    int best = 16;
    int best_distance = 1 << 30;
    for (int index = 16; index <= 255; ++index) {
        const Rgb entry = xterm_colour(index);
        const int dr = entry.r - colour.r;
        const int dg = entry.g - colour.g;
        const int db = entry.b - colour.b;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) {
            best = index;
            best_distance = distance;
        }
    }
    return best;
}

}  // namespace linesketch
