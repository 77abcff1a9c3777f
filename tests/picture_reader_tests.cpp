#include <gtest/gtest.h>

namespace linesketch {
namespace {}  // namespace
}  // namespace linesketch
