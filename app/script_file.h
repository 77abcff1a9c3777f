#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace linesketch {

// The largest key script played, and how messages name it. Counts make
// scripts short ("Right*1000" is one word): ten million keys written one a
// line come to under 50 MiB. An endless input stops here, long before it
// could fill the disk with its copy.
inline constexpr std::uint64_t key_script_limit = std::uint64_t{256} << 20U;
inline constexpr const char* key_script_limit_text = "256 MiB";

// Why a script cannot be played, and the exit status that says so.
struct ScriptFailure {
    std::string message;
    int status = 2;
};

// Opens the key script named on the command line ("-" for standard input)
// so that it can be read twice: checked whole, then played from the start.
// A script that cannot be read twice (standard input, a pipe, a FIFO) is
// copied first; a copy that cannot be made whole (a full disk, a file-size
// limit) is a failure with status 1, never a shorter script. A script larger
// than key_script_limit is refused. name is what messages call it.
//
// Reading a script that is not a regular file waits in poll() on it and on
// signal_wake_fd(), so that SIGTERM, SIGHUP or SIGINT ends the wait: the
// failure then has status 0, as any ending by those signals does, and says
// that nothing was played. catch_signals must have been called.
std::optional<ScriptFailure> open_script(const std::string& file, const std::string& name,
                                         std::fstream& script);

}  // namespace linesketch
