#pragma once

#include <iosfwd>
#include <optional>
#include <string_view>

#include "platform/drawing_keeper.h"
#include "platform/file_system.h"
#include "platform/host.h"
#include "platform/host_action.h"
#include "platform/key_text.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace linesketch {

// Thrown by end_program to unwind to whoever started the editor, which then
// leaves the process with this status.
struct ProgramExit {
    int status = 0;
};

// Everything the editor reaches outside itself: the screen, the keyboard, the
// files and the ending of the program. It holds no editor state.
class Platform {
  public:
    // keeper, when given, must outlive the platform.
    Platform(Host& host, FileSystem& files, std::ostream& errors, DrawingKeeper* keeper = nullptr);

    Screen& screen() { return screen_; }
    const Screen& screen() const { return screen_; }
    Keyboard& keyboard() { return keyboard_; }
    FileSystem& files() { return files_; }
    // Null where nothing is kept (the headless runner, unless asked), so
    // that no pass there even builds the picture.
    DrawingKeeper* keeper() { return keeper_; }

    // Called once per cycle of the prompt. Never waits; returns the oldest
    // waiting key or empty text, dropping the host's actions on the way
    // (nothing is taken back or pointed at while a name is typed). A
    // Ctrl+Break seen here runs the break sequence and does not return.
    KeyText poll_key();

    // Called once per pass of the editor: the same, except that an action
    // waiting before the next key stays for take_action and the pass gets
    // empty text.
    KeyText poll_pass_key();

    // Called between two passes: the host's action waiting before any key,
    // taken, or nothing. Never waits and never polls the host.
    std::optional<HostAction> take_action() { return keyboard_.take_action(); }

    // Called on Esc, at the end of a key script and when the window closes:
    // gives the display back and ends with status 0. A file still open is
    // left unwritten, as it was before it was opened.
    [[noreturn]] void end_program();

    // Called when something the user asked for could not be done: one line
    // on standard error.
    void report_error(std::string_view line);

  private:
    void pump_host();
    [[noreturn]] void break_program();

    Screen screen_;
    Keyboard keyboard_;
    Host& host_;
    FileSystem& files_;
    std::ostream& errors_;
    DrawingKeeper* keeper_;
};

}  // namespace linesketch
