#pragma once

#include <string>
#include <vector>

namespace linesketch {

// The command line's arguments after the program's name, as UTF-8. On
// Windows they are read from the wide command line, since argv holds them
// in the local code page, where a name in another script is lost; standard
// output and error are then set to take UTF-8 at a console.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace linesketch
