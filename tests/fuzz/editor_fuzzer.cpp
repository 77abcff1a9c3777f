// Plays arbitrary runs through the editor (keys, the pointer, undo and redo,
// several at a poll, a picture opened first) beside the model of the table,
// and stops at the first pass after which a rule no longer holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "support/key_fuzzer.h"

namespace {

// How many steps all inputs played, and how many turns of its loop the
// editor took for them (a pointer's action takes a turn for each key it
// plays), said when the fuzzer ends, so that a run shows how much it did.
std::size_t keys_played = 0;
std::size_t passes_played = 0;

void say_keys_played() {
    std::fprintf(stderr, "editor fuzzer: %zu keys played in %zu passes\n", keys_played,
                 passes_played);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool said_at_exit = std::atexit(say_keys_played) == 0;
    static_cast<void>(said_at_exit);
    using namespace linesketch::testing;
    const FuzzRun run = play_checked(input_from_bytes(data, size), {.follow_model = true});
    keys_played += run.keys;
    passes_played += run.passes;
    if (!run.violation.empty()) {
        std::fprintf(stderr, "broken rule: %s\n", run.violation.c_str());
        std::abort();
    }
    return 0;
}
