#include "hosts/terminal/terminal_host.h"

namespace linesketch {}  // namespace linesketch
