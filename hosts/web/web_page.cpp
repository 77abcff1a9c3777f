// The page's program: sessions of the editor one after another on the
// canvas, each started by the page ("Start again", an opened picture), and
// what the page's script asks of them.
#include <emscripten/emscripten.h>

#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/run_editor.h"
#include "hosts/web/web_host.h"
#include "os/replace_file.h"
#include "png/screenshot.h"
#include "save/picture_reader.h"

namespace linesketch {
namespace {

// clang-format off
EM_JS(void, page_started, (const char* title), { Module.page.started(UTF8ToString(title)); });
EM_JS(void, page_saved, (), { Module.page.saved(); });
// clang-format on

// Picture files in the page's own folder, each replaced safely as on a disk;
// after every save the page lists the folder and keeps what changed in the
// browser's storage.
class PageFileSystem final : public BufferedFileSystem {
  protected:
    FileResult store(const std::string& name, std::string_view text) override {
        FileResult result = replace_file(name, text);
        page_saved();
        return result;
    }
};

// What the next session starts from.
struct NextSession {
    std::vector<PictureSegment> opened;
    std::string title = "linesketch";
};

WebHost host;
NextSession next;
std::string screenshot;  // the last one the page asked for

void run_session() {
    const NextSession start = std::exchange(next, NextSession{});
    page_started(start.title.c_str());
    PageFileSystem files;
    Platform platform(host, files, std::cerr);
    try {
        run_editor(platform, start.opened);
    } catch (const ProgramExit&) {
        // The page stays; the next session starts when the user asks.
    }
}

}  // namespace
}  // namespace linesketch

using linesketch::host;

// Called by the page with an opened file's name and bytes. A file that is
// not a picture is reported as the command line says it, and the running
// session goes on; a picture ends it, to start again with the picture.
extern "C" EMSCRIPTEN_KEEPALIVE void linesketch_open_picture(const char* name, const char* bytes,
                                                             int size) {
    linesketch::OpenedPicture opened = linesketch::open_picture_bytes(
        name, std::string_view(bytes, static_cast<std::size_t>(size)));
    if (opened.error) {
        host.report("linesketch: " + *opened.error);
        return;
    }
    if (opened.note) {
        host.report("linesketch: " + *opened.note);
    }
    linesketch::next = {std::move(opened.segments), std::string("linesketch: ") + name};
    host.end_session();
    host.request_new_session();
}

// Called by the "Start again" button.
extern "C" EMSCRIPTEN_KEEPALIVE void linesketch_start_again() {
    host.request_new_session();
}

// Called by the screenshot link: the screen as an indexed PNG, as
// --screenshot writes it; its size in *size (0 before the first frame).
extern "C" EMSCRIPTEN_KEEPALIVE const char* linesketch_screenshot(int* size) {
    const linesketch::Screen* screen = host.shown_screen();
    linesketch::screenshot = screen != nullptr ? linesketch::screen_png(*screen) : std::string();
    *size = static_cast<int>(linesketch::screenshot.size());
    return linesketch::screenshot.data();
}

int main() {
    host.listen();
    for (;;) {
        linesketch::run_session();
        host.wait_for_new_session();
    }
}
