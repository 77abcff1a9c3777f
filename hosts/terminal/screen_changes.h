#pragma once

#include <array>

#include "platform/screen.h"

namespace linesketch {

// Which pixels of each screen row differ between two screens: first > last
// where none does.
struct RowChange {
    int first = Screen::width;
    int last = -1;
    bool changed() const { return first <= last; }
};
using Changes = std::array<RowChange, Screen::height>;
// True when anything changed.
bool find_changes(const Screen::Pixels& before, const Screen::Pixels& after, Changes& changes);

}  // namespace linesketch
