#include "hosts/terminal/terminal_renderer.h"

namespace linesketch {}  // namespace linesketch
