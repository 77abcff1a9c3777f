#include "save/picture_file.h"

#include <cstddef>
#include <utility>

#include "platform/number_text.h"
#include "platform/screen.h"

namespace linesketch {

std::string picture_line(float x1, float y1, float x2, float y2) {
    return "LINE (" + number_text(x1) + "," + number_text(y1) + ") - (" + number_text(x2) + "," +
           number_text(y2) + "), 13";
}

FileResult write_picture_file(FileSystem& files, std::string_view path,
                              const SegmentTable& segments) {
    files.open_output_file(path);
    // The count is taken once, as the loop's upper limit.
    const int count = round_to_int(segments.segment_count);
    for (int i = 1; i <= count; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        files.write_file_text(picture_line(segments.seg_x1[slot], segments.seg_y1[slot],
                                           segments.seg_x2[slot], segments.seg_y2[slot]),
                              true);
    }
    return files.close_file();
}

namespace {

// Files that are only gathered, so that picture_text is what a save writes
// by the same code.
class TextFileSystem final : public BufferedFileSystem {
  public:
    std::string text;

  protected:
    FileResult store(const std::string& /*name*/, std::string_view bytes) override {
        text = bytes;
        return {};
    }
};

}  // namespace

std::string picture_text(const SegmentTable& segments) {
    TextFileSystem files;
    write_picture_file(files, "", segments);
    return std::move(files.text);
}

}  // namespace linesketch
