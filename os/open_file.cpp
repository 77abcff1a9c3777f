#include "os/open_file.h"

#include <fcntl.h>

namespace linesketch {

int open_for_reading(const std::string& name) {
    return ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

}  // namespace linesketch
