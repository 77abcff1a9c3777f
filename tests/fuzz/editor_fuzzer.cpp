// Plays arbitrary key presses through the editor and stops at the first
// pass after which a rule no longer holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "support/key_fuzzer.h"

namespace {

// How many keys all inputs played, said when the fuzzer ends, so that a run
// shows how much it did.
std::size_t keys_played = 0;

void say_keys_played() {
    std::fprintf(stderr, "editor fuzzer: %zu keys played\n", keys_played);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool said_at_exit = std::atexit(say_keys_played) == 0;
    static_cast<void>(said_at_exit);
    const linesketch::testing::FuzzRun run =
        linesketch::testing::play_checked(linesketch::testing::keys_from_bytes(data, size));
    keys_played += run.keys;
    if (!run.violation.empty()) {
        std::fprintf(stderr, "broken rule: %s\n", run.violation.c_str());
        std::abort();
    }
    return 0;
}
