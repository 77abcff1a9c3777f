#include "support/terminal_decoder.h"

namespace linesketch::testing {}  // namespace linesketch::testing
