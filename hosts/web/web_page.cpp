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
#include "os/disk_file_system.h"
#include "png/screenshot.h"
#include "save/picture_reader.h"

namespace linesketch {
namespace {

// clang-format off
EM_JS(void, page_started, (const char* title), { Module.page.started(UTF8ToString(title)); });
EM_JS(void, page_saved, (), { Module.page.saved(); });
EM_JS(void, page_note, (const char* line), { Module.page.note(UTF8ToString(line)); });
// clang-format on

// Picture files in the page's own folder, kept in the browser's storage: the
// page stores the folder and lists its files after every save.
class PageFileSystem final : public FileSystem {
  public:
    void open_output_file(std::string_view name) override { disk_.open_output_file(name); }
    void write_file_text(std::string_view text, bool end_line) override {
        disk_.write_file_text(text, end_line);
    }
    FileResult close_file() override {
        FileResult result = disk_.close_file();
        page_saved();
        return result;
    }
    bool file_open() const override { return disk_.file_open(); }

  private:
    DiskFileSystem disk_;
};

// What the next session starts from.
struct NextSession {
    std::vector<PictureSegment> opened;
    std::string title = "linesketch";
};

WebHost host;
NextSession next;
std::string returned;  // what an exported function last handed the page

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

// Called by the page with an opened file's name and bytes: the error line
// when it is not a picture (the running session goes on), else "" and the
// running session ends to start again with the picture.
extern "C" EMSCRIPTEN_KEEPALIVE const char* linesketch_open_picture(const char* name,
                                                                    const char* bytes, int size) {
    linesketch::OpenedPicture opened = linesketch::open_picture_bytes(
        name, std::string_view(bytes, static_cast<std::size_t>(size)));
    if (opened.error) {
        linesketch::returned = *opened.error;
        return linesketch::returned.c_str();
    }
    if (opened.note) {
        linesketch::page_note(opened.note->c_str());
    }
    linesketch::next = {std::move(opened.segments), std::string("linesketch: ") + name};
    host.end_session();
    host.request_new_session();
    linesketch::returned.clear();
    return linesketch::returned.c_str();
}

// Called by the "Start again" button.
extern "C" EMSCRIPTEN_KEEPALIVE void linesketch_start_again() {
    host.request_new_session();
}

// Called by the screenshot link: the screen as an indexed PNG, as
// --screenshot writes it; its size in *size (0 before the first frame).
extern "C" EMSCRIPTEN_KEEPALIVE const char* linesketch_screenshot(int* size) {
    const linesketch::Screen* screen = host.shown_screen();
    linesketch::returned = screen != nullptr ? linesketch::screen_png(*screen) : std::string();
    *size = static_cast<int>(linesketch::returned.size());
    return linesketch::returned.data();
}

int main() {
    host.listen();
    for (;;) {
        linesketch::run_session();
        host.wait_for_new_session();
    }
}
