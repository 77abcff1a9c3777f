#pragma once

#include <string>
#include <utility>

#include "os/replace_file.h"
#include "platform/file_system.h"

namespace linesketch {

// Picture files on the real disk, each written in one safe replacement when
// it is closed (see replace_file). A name with no name of its own in it is
// refused before the disk is touched (see picture_name_problem).
class DiskFileSystem final : public BufferedFileSystem {
  public:
    explicit DiskFileSystem(const FileCalls& calls = system_file_calls()) : calls_(calls) {}

  protected:
    FileResult store(const std::string& name, std::string_view text) override {
        if (auto problem = picture_name_problem(name)) {
            return {false, std::move(*problem)};
        }
        return replace_file(name, text, calls_);
    }

  private:
    const FileCalls& calls_;
};

}  // namespace linesketch
