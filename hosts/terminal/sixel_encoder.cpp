#include "hosts/terminal/sixel_encoder.h"

#include <algorithm>
#include <array>
#include <vector>

#include "hosts/terminal/terminal_sequences.h"

namespace linesketch {
namespace {

using sequences::append_int;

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

// The colour registers the image uses, each set to its palette colour.
void append_registers(std::string& out, const std::int16_t* pixels, std::size_t count,
                      const Palette& palette) {
    std::array<bool, 256> used{};
    for (std::size_t i = 0; i < count; ++i) {
        if (pixels[i] >= 0) {
            used[static_cast<std::size_t>(pixels[i] & 0xFF)] = true;
        }
    }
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
}

// The colours of one sixel row, up to six pixel rows: for each colour, the
// sixel bits it paints in each column, and how many pixels.
class SixelRow {
  public:
    explicit SixelRow(std::size_t width) : width_(width), painted_(width) {}

    void read(const std::int16_t* pixels, int rows) {
        slot_.fill(-1);
        colours_.clear();
        totals_.clear();
        bits_.clear();
        std::fill(painted_.begin(), painted_.end(), 0);
        for (int r = 0; r < rows; ++r) {
            const std::int16_t* line = pixels + static_cast<std::size_t>(r) * width_;
            const auto bit = static_cast<std::uint8_t>(1U << static_cast<unsigned>(r));
            for (std::size_t x = 0; x < width_; ++x) {
                if (line[x] >= 0) {
                    add(static_cast<std::size_t>(line[x] & 0xFF), x, bit);
                }
            }
        }
    }

    // The most common colour fills the row first, in one or a few runs;
    // the others paint over it.
    void append(std::string& out) const {
        if (colours_.empty()) {
            return;
        }
        const auto width = static_cast<int>(width_);
        const auto common = static_cast<std::size_t>(
            std::max_element(totals_.begin(), totals_.end()) - totals_.begin());
        out += '#';
        append_int(out, colours_[common]);
        append_sixels(out, painted_.data(), width);
        for (std::size_t s = 0; s < colours_.size(); ++s) {
            if (s == common) {
                continue;
            }
            out += "$#";
            append_int(out, colours_[s]);
            append_sixels(out, bits_.data() + s * width_, width);
        }
    }

  private:
    void add(std::size_t index, std::size_t x, std::uint8_t bit) {
        if (slot_[index] < 0) {
            slot_[index] = static_cast<int>(colours_.size());
            colours_.push_back(static_cast<int>(index));
            totals_.push_back(0);
            bits_.resize(bits_.size() + width_);
        }
        const auto s = static_cast<std::size_t>(slot_[index]);
        bits_[s * width_ + x] |= bit;
        painted_[x] |= bit;
        ++totals_[s];
    }

    std::size_t width_;
    std::array<int, 256> slot_{};  // each palette index's place in colours_, -1 for none
    std::vector<int> colours_;
    std::vector<int> totals_;
    std::vector<std::uint8_t> bits_;     // colours_.size() rows of width_ columns
    std::vector<std::uint8_t> painted_;  // the bits any colour paints
};

}  // namespace

int sixel_percent(std::uint8_t level) {
    return (level * 100 + 127) / 255;
}

void append_sixel(std::string& out, const std::int16_t* pixels, int width, int height,
                  const Palette& palette) {
    if (width <= 0 || height <= 0) {
        return;
    }
    const auto w = static_cast<std::size_t>(width);
    // P2 = 1: what the image does not paint stays as it was. The raster
    // attributes give square pixels and the size.
    out += "\x1bP0;1q\"1;1;";
    append_int(out, width);
    out += ';';
    append_int(out, height);
    append_registers(out, pixels, w * static_cast<std::size_t>(height), palette);
    SixelRow row(w);
    for (int top = 0; top < height; top += 6) {
        row.read(pixels + static_cast<std::size_t>(top) * w, std::min(6, height - top));
        row.append(out);
        if (top + 6 < height) {
            out += '-';
        }
    }
    out += "\x1b\\";
}

}  // namespace linesketch
