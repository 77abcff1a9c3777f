#pragma once

#include <iosfwd>
#include <vector>

#include "platform/host.h"
#include "platform/platform.h"
#include "save/picture_reader.h"

namespace linesketch {

// Runs the editor on the platform until the program ends, with the picture
// opened, and returns the exit status: end_program's, or 1 when something
// the editor cannot go on from (memory running out, any other exception)
// stopped it. Then too the host's display is given back before one line on
// errors says why, so that no terminal is left raw, and the drawing is
// there to keep as after any other ending.
int run_session(Platform& platform, Host& host, const std::vector<PictureSegment>& opened,
                std::ostream& errors);

}  // namespace linesketch
