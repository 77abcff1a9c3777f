#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/palette.h"
#include "platform/screen.h"

namespace linesketch::testing {

// An indexed PNG as it is stored: its palette and one index per pixel.
struct IndexedImage {
    unsigned width = 0;
    unsigned height = 0;
    int bit_depth = 0;
    std::vector<Rgb> palette;
    std::vector<std::uint8_t> indices;
};

// Reads a palette PNG through libpng; nothing when it is not one.
std::optional<IndexedImage> read_indexed_png(const std::filesystem::path& path);

// The screen a screenshot shows, to read its text back; a blank screen, and
// a test failure, when there is no screenshot.
Screen screen_from_png(const std::filesystem::path& path);

}  // namespace linesketch::testing
