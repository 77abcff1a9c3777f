#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace linesketch {

// The inputs a device may have, as a row of the page's help needs them: the
// page lists a row where the device has one of its inputs, so that a phone
// is not told of Ctrl+Break nor a desktop of double taps. A touch screen has
// the editor's keys as buttons under the picture.
enum PageInput : unsigned {
    page_keyboard = 1U,
    page_mouse = 2U,
    page_touch = 4U,
};

// The inputs of the row of the page's help whose keys are `keys`; nothing
// for a row it does not know, which the page shows on every device.
std::optional<unsigned> page_help_inputs(std::string_view keys);

// The page's help (help/key_help.h, the page's rows), for its script: one
// line per row, "GROUP\tINPUTS\tKEYS\tACTION", GROUP 0 for the editor's own
// keys and 1 for the page's, INPUTS the PageInput bits in decimal.
std::string page_help_text();

}  // namespace linesketch
