// Draws what a terminal shows, from a tmux capture-pane -p -e, as a PNG:
// cells of 8 x 16 pixels, text in the program's own font, half blocks as
// their two colours. It makes the README's picture of the terminal.
//   terminal_picture CAPTURE COLUMNS ROWS OUT.png
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/font.h"
#include "support/terminal_decoder.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: terminal_picture CAPTURE COLUMNS ROWS OUT.png\n");
        return 2;
    }
    std::ifstream capture(argv[1], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(capture)), {});
    const int columns = std::atoi(argv[2]);
    const int rows = std::atoi(argv[3]);
    const linesketch::testing::TerminalGrid grid =
        linesketch::testing::decode_cells(bytes, columns, rows);
    constexpr int cell_width = 8;
    constexpr int cell_height = 16;
    const int width = columns * cell_width;
    const int height = rows * cell_height;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    auto put = [&](int x, int y, linesketch::Rgb colour) {
        unsigned char* pixel = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        pixel[0] = colour.r;
        pixel[1] = colour.g;
        pixel[2] = colour.b;
    };
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const auto& cell = grid.at(row, column);
            const bool half_block = cell.code == U'\u2580';
            // The middle dot of the faint grid as the font's full stop.
            const char32_t code = cell.code == U'\u00B7' ? U'.' : cell.code;
            const auto& glyph =
                linesketch::glyph_for(code < 128 ? static_cast<unsigned char>(code) : ' ');
            for (int y = 0; y < cell_height; ++y) {
                for (int x = 0; x < cell_width; ++x) {
                    const bool ink = half_block ? y < cell_height / 2
                                                : (glyph[static_cast<std::size_t>(y / 2)] &
                                                   (0x80U >> static_cast<unsigned>(x))) != 0;
                    put(column * cell_width + x, row * cell_height + y,
                        ink ? cell.foreground : cell.background);
                }
            }
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, argv[4], 0, rgb.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "terminal_picture: %s\n", image.message);
        return 1;
    }
    return 0;
}
