#pragma once

#include <memory>

#include "hosts/terminal/terminal_renderer.h"

namespace linesketch {

// The text modes' renderer: full, half or compact.
std::unique_ptr<TerminalRenderer> make_cell_renderer(TerminalMode mode,
                                                     const TerminalFeatures& features,
                                                     const TerminalSize& size);

}  // namespace linesketch
