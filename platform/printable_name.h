#pragma once

#include <string>
#include <string_view>

namespace linesketch {

// A name from outside (a file, a folder) as it may go to a terminal or a
// title: control bytes, backslashes and bytes that are not UTF-8 become
// \xNN in capitals, as the key script's messages show a byte (a
// backslash \\), so that no name can move the cursor, recolour the
// terminal or retitle a window, and the text stays valid UTF-8.
std::string printable_name(std::string_view name);

}  // namespace linesketch
