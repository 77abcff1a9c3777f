#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "editor/editor_state.h"
#include "editor/host_actions.h"
#include "hosts/headless/headless_host.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "support/memory_file_system.h"

namespace linesketch::testing {

// The editor from start-up, played by a key script until the script, Esc or
// Ctrl+Break ends it.
class Session {
  public:
    explicit Session(FileSystem* files = nullptr);

    // Plays script to its end (or to the program's end) and returns the exit
    // status, or -1 when the program is still running.
    int play(const std::string& script);

    Screen& screen() { return platform_.screen(); }
    // For a host's actions, which the next play applies in order.
    Keyboard& keyboard() { return platform_.keyboard(); }
    const EditorState& state() const { return state_; }
    MemoryFileSystem& memory_files() { return memory_files_; }
    std::string errors() const { return errors_.str(); }
    bool ended() const { return ended_; }

  private:
    std::istringstream script_;
    std::unique_ptr<KeyScriptReader> reader_;
    bool script_over_ = false;
    MemoryFileSystem memory_files_;
    HeadlessHost host_;
    std::ostringstream errors_;
    Platform platform_;
    EditorState state_;
    HostActionState actions_;
    bool ended_ = false;
};

}  // namespace linesketch::testing
