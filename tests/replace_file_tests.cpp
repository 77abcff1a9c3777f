#include <gtest/gtest.h>

#include "os/replace_file.h"

namespace linesketch {
namespace {}  // namespace
}  // namespace linesketch
