#pragma once

#include <functional>
#include <optional>

#include "platform/host.h"
#include "hosts/headless/key_script.h"

namespace linesketch {

// Runs the program with no display: each poll takes the next step of a key
// script, as if that key had been pressed just before the poll. The end of
// the script ends the program.
class HeadlessHost final : public Host {
  public:
    using NextStep = std::function<std::optional<ScriptStep>()>;

    explicit HeadlessHost(NextStep next_step) : next_step_(std::move(next_step)) {}

    PumpResult pump(const Screen& screen, Keyboard& keyboard) override;
    void wait_for_key(const Screen& screen, Keyboard& keyboard) override;
    void restore_display() override {}

  private:
    NextStep next_step_;
};

}  // namespace linesketch
