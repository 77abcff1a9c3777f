#pragma once

#include <array>
#include <functional>
#include <optional>

#include "hosts/headless/key_script.h"
#include "platform/host.h"

namespace linesketch {

// Runs the program with no display: each poll takes the next step of a key
// script, as if that key had been pressed just before the poll. The end of
// the script ends the program.
class HeadlessHost final : public Host {
  public:
    using NextStep = std::function<std::optional<ScriptStep>()>;

    // can_ask: the break sequence asks for a key, which the script's next
    // step answers (a run at a terminal, as a user would see it).
    explicit HeadlessHost(NextStep next_step, bool can_ask = false)
        : next_step_(std::move(next_step)), can_ask_(can_ask) {}

    // Plays the script straight from its reader, a block of runs at a time,
    // so that a step costs no call through a std::function and no string.
    explicit HeadlessHost(KeyScriptReader& script, bool can_ask = false)
        : script_(script), can_ask_(can_ask) {}

    PumpResult pump(const Screen& screen, Keyboard& keyboard) override;
    void wait_for_key(const Screen& screen, Keyboard& keyboard) override;
    void restore_display() override {}
    bool can_ask_for_key() const override { return can_ask_; }

  private:
    NextStep next_step_;
    std::optional<KeyRunCursor<1024>> script_;
    bool can_ask_;
};

}  // namespace linesketch
