// Reads arbitrary bytes as a key script: checking and playing must agree,
// and neither may crash, whatever the bytes are.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "hosts/headless/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream checked_input(text);
    const auto checked = linesketch::check_key_script(checked_input);

    std::istringstream played_input(text);
    linesketch::KeyScriptReader reader(played_input);
    // Counts may be huge: after a bounded number of played steps the rest is
    // read without playing it, which must still meet the same mistake.
    bool finished = false;
    for (int steps = 0; steps < 100000; ++steps) {
        if (!reader.next()) {
            finished = true;
            break;
        }
    }
    if (!finished) {
        while (reader.skip_token()) {
        }
    }
    const auto& played = reader.error();
    const bool agree =
        checked.has_value() == played.has_value() &&
        (!checked || (checked->line == played->line && checked->token == played->token));
    if (!agree) {
        std::fprintf(stderr, "checking and playing disagree\n");
        std::abort();
    }
    return 0;
}
