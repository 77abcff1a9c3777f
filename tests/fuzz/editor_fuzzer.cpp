// Plays arbitrary key presses through the editor and stops at the first
// pass after which a rule no longer holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "support/key_fuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const linesketch::testing::FuzzRun run =
        linesketch::testing::play_checked(linesketch::testing::keys_from_bytes(data, size));
    if (!run.violation.empty()) {
        std::fprintf(stderr, "broken rule: %s\n", run.violation.c_str());
        std::abort();
    }
    return 0;
}
