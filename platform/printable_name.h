#pragma once

#include <string>
#include <string_view>

namespace linesketch {

// A name from outside (a file, a folder) as it may go to a terminal or a
// title: control bytes, backslashes, bytes that are not UTF-8 and the
// bidirectional controls (U+202E and the others that reorder what follows)
// become \xNN in capitals, byte by byte, as the key script's messages show
// a byte (a backslash \\), so that no name can move the cursor, recolour
// the terminal, retitle a window or show the rest of a line reversed, and
// the text stays valid UTF-8.
std::string printable_name(std::string_view name);

}  // namespace linesketch
