#include "save/picture_reader.h"

namespace linesketch {}  // namespace linesketch
