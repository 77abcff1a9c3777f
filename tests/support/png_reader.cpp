/*
 * Decodes a palette PNG into one byte per pixel and replays those bytes as points on a Screen, so
 * that tests can examine a screenshot as they would a live screen. A file that cannot be decoded
 * comes back as nullopt from the reader; the screen builder turns that into a test failure and a
 * Screen with nothing plotted.
 */
#include "support/png_reader.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <memory>

namespace linesketch::testing {

std::optional<IndexedImage> read_indexed_png(const std::filesystem::path& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.string().c_str(), "rb"),
                                               &std::fclose);
    if (!file) {
        return std::nullopt;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    IndexedImage image;
    std::vector<png_bytep> rows;
    // libpng reports an error by jumping back here, so a damaged file ends as nullopt with its
    // read structures freed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::nullopt;
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.bit_depth = png_get_bit_depth(png, info);
    const bool indexed = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    png_colorp colours = nullptr;
    int count = 0;
    if (indexed && png_get_PLTE(png, info, &colours, &count) != 0) {
        for (int i = 0; i < count; ++i) {
            // Copied out, since the colours belong to info and go when it is destroyed.
            image.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
        }
    }
    // At 8 bits each index fills one byte, as the buffer below assumes; at 4 bits two pixels would
    // share one.
    if (!indexed || image.bit_depth != 8) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::nullopt;
    }
    image.indices.resize(static_cast<std::size_t>(image.width) * image.height);
    for (unsigned y = 0; y < image.height; ++y) {
        // The rows point into indices, which must not be resized after this.
        rows.push_back(image.indices.data() + static_cast<std::size_t>(y) * image.width);
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

Screen screen_from_png(const std::filesystem::path& path) {
    Screen screen;
    const auto image = read_indexed_png(path);
    if (!image || image->width != Screen::width || image->height != Screen::height) {
        ADD_FAILURE() << "no screenshot of the screen at " << path;
        return screen;
    }
    for (int y = 0; y < Screen::height; ++y) {
        for (int x = 0; x < Screen::width; ++x) {
            const auto index =
                static_cast<std::size_t>(y) * Screen::width + static_cast<std::size_t>(x);
            screen.plot_point(static_cast<float>(x), static_cast<float>(y), image->indices[index]);
        }
    }
    return screen;
}

}  // namespace linesketch::testing
