#pragma once

#include <map>
#include <string>

#include "platform/file_system.h"

namespace linesketch::testing {

// Files kept in memory, with a way to make the next close fail as a full
// disk or a refused name would.
class MemoryFileSystem final : public FileSystem {
  public:
    void open_output_file(std::string_view name) override;
    void write_file_text(std::string_view text, bool end_line) override;
    FileResult close_file() override;
    bool file_open() const override { return open_; }
    const std::string& last_name() const { return name_; }

    std::map<std::string, std::string> files;
    std::string fail_reason;  // when set, every close fails with it
    int closes = 0;

  private:
    std::string name_;
    std::string text_;
    bool open_ = false;
};

}  // namespace linesketch::testing
