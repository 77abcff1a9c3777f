#include "support/session.h"

#include <gtest/gtest.h>

#include "editor/run_editor.h"

namespace linesketch::testing {

Session::Session(FileSystem* files)
    : host_([this]() -> std::optional<ScriptStep> {
          // Between plays the editor simply polls with no key; the session
          // stops it there by running out of the current script.
          if (!reader_) {
              return std::nullopt;
          }
          std::optional<ScriptStep> step = reader_->next();
          if (!step) {
              script_over_ = true;
          }
          return step;
      }),
      platform_(host_, files != nullptr ? *files : memory_files_, errors_) {
    start_editor(state_, platform_);
}

int Session::play(const std::string& script) {
    if (ended_) {
        ADD_FAILURE() << "the program has already ended";
        return 0;
    }
    script_.clear();
    script_.str(script);
    if (const auto error = check_key_script(script_)) {
        ADD_FAILURE() << error->message("test script");
        return 2;
    }
    script_.clear();
    script_.seekg(0);
    reader_ = std::make_unique<KeyScriptReader>(script_);
    script_over_ = false;
    try {
        for (;;) {
            run_step(actions_, state_, platform_);
        }
    } catch (const ProgramExit& exit) {
        reader_.reset();
        // The end of one play's script only pauses the session; Esc and
        // Ctrl+Break end it.
        if (script_over_) {
            return -1;
        }
        ended_ = true;
        return exit.status;
    }
}

}  // namespace linesketch::testing
