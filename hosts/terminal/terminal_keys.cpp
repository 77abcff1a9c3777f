#include "hosts/terminal/terminal_keys.h"

namespace linesketch {}  // namespace linesketch
