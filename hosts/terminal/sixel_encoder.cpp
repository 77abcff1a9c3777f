#include "hosts/terminal/sixel_encoder.h"

#include <algorithm>
#include <array>
#include <vector>

#include "hosts/terminal/render_parts.h"

namespace linesketch {
namespace {

using render_parts::append_int;

void append_run(std::string& out, char sixel, int count) {
    // "!4x" is shorter than "xxxx"; "!3x" is no shorter than "xxx".
    if (count >= 4) {
        out += '!';
        append_int(out, count);
        out += sixel;
    } else {
        out.append(static_cast<std::size_t>(count), sixel);
    }
}

// One colour's sixels across a sixel row; what is blank at its end is left
// out, as the next colour starts again from the left.
void append_sixels(std::string& out, const std::uint8_t* bits, int width) {
    int end = width;
    while (end > 0 && bits[end - 1] == 0) {
        --end;
    }
    for (int x = 0; x < end;) {
        int run = 1;
        while (x + run < end && bits[x + run] == bits[x]) {
            ++run;
        }
        append_run(out, static_cast<char>('?' + bits[x]), run);
        x += run;
    }
}

}  // namespace

int sixel_percent(std::uint8_t level) {
    return (level * 100 + 127) / 255;
}

void append_sixel(std::string& out, const std::int16_t* pixels, int width, int height,
                  const Palette& palette) {
    if (width <= 0 || height <= 0) {
        return;
    }
    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::array<bool, 256> used{};
    for (std::size_t i = 0; i < count; ++i) {
        if (pixels[i] >= 0) {
            used[static_cast<std::size_t>(pixels[i] & 0xFF)] = true;
        }
    }
    // P2 = 1: what the image does not paint stays as it was. The raster
    // attributes give square pixels and the size.
    out += "\x1bP0;1q\"1;1;";
    append_int(out, width);
    out += ';';
    append_int(out, height);
    for (std::size_t index = 0; index < 256; ++index) {
        if (!used[index]) {
            continue;
        }
        out += '#';
        append_int(out, static_cast<int>(index));
        out += ";2";
        for (const std::uint8_t level : {palette[index].r, palette[index].g, palette[index].b}) {
            out += ';';
            append_int(out, sixel_percent(level));
        }
    }
    const auto w = static_cast<std::size_t>(width);
    std::array<int, 256> slot{};
    std::vector<int> colours;
    std::vector<std::uint8_t> bits;
    std::vector<std::uint8_t> painted(w);
    std::vector<int> totals;
    for (int top = 0; top < height; top += 6) {
        const int rows = std::min(6, height - top);
        slot.fill(-1);
        colours.clear();
        totals.clear();
        bits.clear();
        std::fill(painted.begin(), painted.end(), 0);
        for (int r = 0; r < rows; ++r) {
            const std::int16_t* line = pixels + static_cast<std::size_t>(top + r) * w;
            for (std::size_t x = 0; x < w; ++x) {
                if (line[x] < 0) {
                    continue;
                }
                const auto index = static_cast<std::size_t>(line[x] & 0xFF);
                if (slot[index] < 0) {
                    slot[index] = static_cast<int>(colours.size());
                    colours.push_back(static_cast<int>(index));
                    totals.push_back(0);
                    bits.resize(bits.size() + w);
                }
                const auto s = static_cast<std::size_t>(slot[index]);
                const auto bit = static_cast<std::uint8_t>(1U << static_cast<unsigned>(r));
                bits[s * w + x] |= bit;
                painted[x] |= bit;
                ++totals[s];
            }
        }
        if (!colours.empty()) {
            // The most common colour fills the row first, in one or a few
            // runs; the others paint over it.
            const auto common = static_cast<std::size_t>(
                std::max_element(totals.begin(), totals.end()) - totals.begin());
            out += '#';
            append_int(out, colours[common]);
            append_sixels(out, painted.data(), width);
            for (std::size_t s = 0; s < colours.size(); ++s) {
                if (s == common) {
                    continue;
                }
                out += "$#";
                append_int(out, colours[s]);
                append_sixels(out, bits.data() + s * w, width);
            }
        }
        if (top + 6 < height) {
            out += '-';
        }
    }
    out += "\x1b\\";
}

}  // namespace linesketch
