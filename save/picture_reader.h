#pragma once

namespace linesketch {}  // namespace linesketch
