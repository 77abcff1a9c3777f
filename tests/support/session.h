#pragma once

#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "editor/editor_state.h"
#include "platform/file_system.h"
#include "platform/headless_host.h"
#include "platform/platform.h"

namespace linesketch::testing {

// Files kept in memory, with a way to make the next close fail as a full
// disk or a refused name would.
class MemoryFileSystem final : public FileSystem {
public:
    void open_output_file(std::string_view name) override;
    void write_file_text(std::string_view text, bool end_line) override;
    FileResult close_file() override;
    bool file_open() const override { return open_; }

    std::map<std::string, std::string> files;
    std::string fail_reason;  // when set, every close fails with it
    int closes = 0;

private:
    std::string name_;
    std::string text_;
    bool open_ = false;
};

// The editor from start-up, played by a key script until the script, Esc or
// Ctrl+Break ends it.
class Session {
public:
    explicit Session(FileSystem* files = nullptr);

    // Plays script to its end (or to the program's end) and returns the exit
    // status, or -1 when the program is still running.
    int play(const std::string& script);

    Screen& screen() { return platform_.screen(); }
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
    bool ended_ = false;
};

}  // namespace linesketch::testing
