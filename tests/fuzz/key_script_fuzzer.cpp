// Reads arbitrary bytes as a key script: checking and playing must agree,
// the fast reading of runs must play and check just as the full reader of
// next() does, and none may crash, whatever the bytes are.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "hosts/headless/key_script.h"

namespace {

using linesketch::KeyCode;
using linesketch::KeyScriptReader;
using linesketch::ScriptError;

[[noreturn]] void disagree(const char* what) {
    std::fprintf(stderr, "%s disagree\n", what);
    std::abort();
}

bool same(const std::optional<ScriptError>& a, const std::optional<ScriptError>& b) {
    return a.has_value() == b.has_value() &&
           (!a || (a->line == b->line && a->token == b->token && a->problem == b->problem));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Small blocks, so that tokens fall across their ends.
    const std::size_t block_size = size > 0 ? 1 + data[size - 1] % 16 : 1;

    std::istringstream checked_input(text);
    const auto checked = linesketch::check_key_script(checked_input);
    std::istringstream token_input(text);
    KeyScriptReader token_reader(token_input, block_size);
    token_reader.skip_rest();
    if (!same(checked, token_reader.error())) {
        disagree("checking in blocks and token by token");
    }

    std::istringstream full_input(text);
    KeyScriptReader full(full_input);
    std::istringstream fast_input(text);
    KeyScriptReader fast(fast_input, block_size);
    // Counts may be huge: after a bounded number of played steps the rest is
    // read without playing it, which must still meet the same mistake.
    bool finished = false;
    for (int steps = 0; steps < 100000; ++steps) {
        const auto step = full.next();
        const auto code = fast.next_code();
        if (step.has_value() != code.has_value() || (step && *step != linesketch::step_of(*code))) {
            disagree("the full and the fast reader's steps");
        }
        if (!step) {
            finished = true;
            break;
        }
    }
    if (!finished) {
        full.skip_rest();
        fast.skip_rest();
    }
    if (!same(full.error(), fast.error())) {
        disagree("the full and the fast reader's mistakes");
    }
    const auto& played = full.error();
    const bool agree =
        checked.has_value() == played.has_value() &&
        (!checked || (checked->line == played->line && checked->token == played->token));
    if (!agree) {
        disagree("checking and playing");
    }
    return 0;
}
