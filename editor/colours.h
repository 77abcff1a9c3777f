#pragma once

#include "platform/palette.h"
#include "save/segment_table.h"

namespace linesketch {

// The colours the editor paints with are the palette's own names
// (platform/palette.h), which the hosts share.

// The grid's pitch and the cursor's step (grid_pitch) are the picture's
// own: save/segment_table.h.

}  // namespace linesketch
