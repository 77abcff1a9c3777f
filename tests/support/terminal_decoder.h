#pragma once

namespace linesketch::testing {}  // namespace linesketch::testing
