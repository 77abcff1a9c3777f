#pragma once

#include <fstream>
#include <optional>
#include <string>

namespace linesketch {

// Why a script cannot be played, and the exit status that says so.
struct ScriptFailure {
    std::string message;
    int status = 2;
};

// Opens the key script named on the command line ("-" for standard input)
// so that it can be read twice: checked whole, then played from the start.
// A script that cannot be read twice (standard input, a pipe, a FIFO) is
// copied first. name is what messages call it.
std::optional<ScriptFailure> open_script(const std::string& file, const std::string& name,
                                         std::fstream& script);

}  // namespace linesketch
