#include "app/session.h"

#include <exception>
#include <ostream>

#include "editor/run_editor.h"

namespace linesketch {

int run_session(Platform& platform, Host& host, const std::vector<PictureSegment>& opened,
                std::ostream& errors) {
    try {
        run_editor(platform, opened);
    } catch (const ProgramExit& exit) {
        return exit.status;
    } catch (const std::exception& error) {
        host.restore_display();
        errors << "linesketch: cannot go on: " << error.what() << '\n' << std::flush;
    }
    return 1;
}

}  // namespace linesketch
