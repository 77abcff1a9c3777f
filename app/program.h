#pragma once

#include <string>
#include <vector>

namespace linesketch {

// The whole program for a command line: returns the exit status.
int run_program(const std::vector<std::string>& arguments);

}  // namespace linesketch
