#pragma once

#include <map>
#include <string>

#include "platform/file_system.h"

namespace linesketch::testing {

// Files kept in memory, with a way to make every close fail as a full disk
// or a refused name would.
class MemoryFileSystem final : public BufferedFileSystem {
  public:
    const std::string& last_name() const { return last_name_; }

    std::map<std::string, std::string> files;
    std::string fail_reason;  // when set, every close fails with it
    int closes = 0;

  protected:
    FileResult store(const std::string& name, std::string_view text) override;

  private:
    std::string last_name_;
};

}  // namespace linesketch::testing
