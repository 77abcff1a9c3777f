#pragma once

#include <string>

namespace linesketch {

// Opens the file at name for reading bytes as they are, without waiting (a
// FIFO is opened at once, not when a writer comes) and without making a
// terminal the controlling one. A descriptor for read, fstat and close, or
// -1 with errno set. On Windows name is UTF-8, as every name is.
int open_for_reading(const std::string& name);

}  // namespace linesketch
