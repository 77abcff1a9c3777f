#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "hosts/headless/key_script.h"
#include "platform/host.h"

namespace linesketch {

// Runs the program with no display: each poll takes the next step of a key
// script, as if that key had been pressed just before the poll. The end of
// the script ends the program.
class HeadlessHost final : public Host {
  public:
    using NextStep = std::function<std::optional<ScriptStep>()>;

    // Plays the script straight from its reader, so that a step costs no
    // call through a std::function and no string.
    // can_ask: the break sequence asks for a key, which the script's next
    // step answers (a run at a terminal, as a user would see it).
    explicit HeadlessHost(KeyScriptReader& script, bool can_ask = false)
        : script_(&script), can_ask_(can_ask) {}

    // Plays the steps a function makes, one at a time, asked for as each
    // poll needs one: for the tests and benchmarks that make their own keys.
    explicit HeadlessHost(NextStep next_step, bool can_ask = false)
        : next_step_(std::move(next_step)), can_ask_(can_ask) {}

    PumpResult pump(const Screen& screen, Keyboard& keyboard) override;
    void wait_for_key(const Screen& screen, Keyboard& keyboard) override;
    void restore_display() override {}
    bool can_ask_for_key() const override { return can_ask_; }

  private:
    // The next step's code from whichever of the two the host plays, or
    // nothing at the end.
    std::optional<StepCode> next_code();

    KeyScriptReader* script_ = nullptr;
    NextStep next_step_;
    bool can_ask_;
};

}  // namespace linesketch
