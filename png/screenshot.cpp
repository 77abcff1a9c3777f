#include "png/screenshot.h"

#include <png.h>

#include <array>
#include <cstring>

#include "os/replace_file.h"

namespace linesketch {
namespace {

// libpng's simplified interface handles its own errors, so no longjmp crosses
// this code.
class PngImage {
  public:
    PngImage() {
        std::memset(&image_, 0, sizeof image_);
        image_.version = PNG_IMAGE_VERSION;
        image_.width = Screen::width;
        image_.height = Screen::height;
        image_.format = PNG_FORMAT_RGB_COLORMAP;
        image_.colormap_entries = 256;
    }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
    ~PngImage() { png_image_free(&image_); }
    png_image* get() { return &image_; }

  private:
    png_image image_{};
};

}  // namespace

std::string screen_png(const Screen& screen) {
    std::array<std::uint8_t, std::size_t{256} * 3> colour_map{};
    std::size_t i = 0;
    for (const Rgb& colour : screen.palette()) {
        colour_map[i++] = colour.r;
        colour_map[i++] = colour.g;
        colour_map[i++] = colour.b;
    }
    PngImage image;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(image.get(), nullptr, &size, 0, screen.pixels().data(),
                                   Screen::width, colour_map.data())) {
        return {};
    }
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(image.get(), bytes.data(), &size, 0, screen.pixels().data(),
                                   Screen::width, colour_map.data())) {
        return {};
    }
    bytes.resize(size);
    return bytes;
}

FileResult write_screenshot(const Screen& screen, const std::string& path) {
    const std::string png = screen_png(screen);
    if (png.empty()) {
        return {false, path + ": cannot encode the screen as PNG"};
    }
    return replace_file(path, png);
}

}  // namespace linesketch
