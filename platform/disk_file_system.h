#pragma once

#include <string>

#include "platform/file_system.h"
#include "platform/replace_file.h"

namespace linesketch {

// Picture files on the real disk. The text is held until close_file, which
// writes it in one safe replacement (see replace_file).
class DiskFileSystem final : public FileSystem {
  public:
    explicit DiskFileSystem(const FileCalls& calls = system_file_calls()) : calls_(calls) {}

    void open_output_file(std::string_view name) override;
    void write_file_text(std::string_view text, bool end_line) override;
    FileResult close_file() override;
    bool file_open() const override { return open_; }

  private:
    const FileCalls& calls_;
    std::string path_;
    std::string text_;
    bool open_ = false;
};

}  // namespace linesketch
