// The page's program: sessions of the editor one after another on the
// canvas, each started by the page ("Start again", an opened picture), and
// what the page's script asks of them.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "editor/run_editor.h"
#include "hosts/web/page_help.h"
#include "hosts/web/web_host.h"
#include "platform/file_system.h"
#include "platform/printable_name.h"
#include "save/picture_reader.h"

namespace linesketch {
namespace {

// clang-format off
EM_JS(void, page_started, (const char* title), { Module.page.started(UTF8ToString(title)); });
// Keeps a saved picture where the page keeps its pictures: in the browser's
// storage and in its list. Resolves once the browser has committed the
// record (at once where its storage could not be opened), so that SAVED is
// shown only for a picture a reload will find; to why not, where the browser
// would not keep it (a text to be freed), or null.
EM_ASYNC_JS(char*, page_store, (const char* name, const char* bytes, int size), {
  const problem = await Module.page.store(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
  if (!problem) return 0;
  const length = lengthBytesUTF8(problem) + 1;
  const text = _malloc(length);
  stringToUTF8(problem, text, length);
  return text;
});
EM_JS(void, page_keep_drawing, (const char* bytes, int size, int segments), {
  Module.page.keepDrawing(HEAPU8.slice(bytes, bytes + size), segments);
});
EM_JS(void, page_forget_drawing, (), { Module.page.forgetDrawing(); });
EM_JS(bool, page_has_kept, (), { return Module.page.hasKept(); });
// clang-format on

// The page's pictures: one list, kept in the browser's storage, with no
// folders. A name that leads out of the page's folder ("/lost", "../up") is
// refused as such, one with no name of its own as on a disk, and one in a
// folder ("art/pic") because the page has none.
class PageFileSystem final : public BufferedFileSystem {
  protected:
    FileResult store(const std::string& name, std::string_view text) override {
        // The page's script makes its folder the working directory. Its file
        // system resolves "." and ".." in a name by the text alone, and the
        // page makes no links.
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::current_path(error);
        const std::filesystem::path target = (folder / name).lexically_normal();
        if (target.parent_path() != folder &&
            std::filesystem::is_directory(target.parent_path(), error)) {
            return {false, name + ": outside the page's folder"};
        }
        // "..BAS" would download as "BAS.txt".
        if (auto problem = picture_name_problem(name)) {
            return {false, std::move(*problem)};
        }
        if (target.parent_path() != folder) {
            return {false, name + ": the page has no folders"};
        }
        char* problem =
            page_store(target.filename().c_str(), text.data(), static_cast<int>(text.size()));
        if (problem != nullptr) {
            std::string reason = name + ": " + problem;
            std::free(problem);
            return {false, std::move(reason)};
        }
        return {};
    }
};

// The segments in the running session's table, for the picture's text
// alternative.
int shown_segments = 0;

// The drawing no save has written yet, kept by the page in the browser's
// storage while the table holds it, so that a session ended by Esc, the
// break, a reload or a closed tab can be reopened.
class PageKeeper final : public DrawingKeeper {
  public:
    void table_changed(std::string_view picture, int segment_count) override {
        shown_segments = segment_count;
        // An empty table has nothing to lose.
        if (segment_count == 0) {
            page_forget_drawing();
            return;
        }
        page_keep_drawing(picture.data(), static_cast<int>(picture.size()), segment_count);
    }
    void table_saved() override { page_forget_drawing(); }
};

// What the next session starts from.
struct NextSession {
    std::vector<PictureSegment> opened;
    std::string title = "linesketch";
};

WebHost host;
NextSession next;

void run_session() {
    const NextSession start = std::exchange(next, NextSession{});
    shown_segments = static_cast<int>(start.opened.size());
    page_started(start.title.c_str());
    PageFileSystem files;
    PageKeeper keeper;
    Platform platform(host, files, std::cerr, &keeper);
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
// True when it was a picture.
extern "C" EMSCRIPTEN_KEEPALIVE bool linesketch_open_picture(const char* name, const char* bytes,
                                                             int size) {
    linesketch::OpenedPicture opened = linesketch::read_named_picture(
        name, std::string_view(bytes, static_cast<std::size_t>(size)));
    if (opened.error) {
        host.report("linesketch: " + *opened.error);
        return false;
    }
    if (opened.note) {
        host.report("linesketch: " + *opened.note);
    }
    // The title shows the name as the program's messages do.
    linesketch::next = {std::move(opened.segments),
                        "linesketch: " + linesketch::printable_name(name)};
    host.end_session();
    host.request_new_session();
    return true;
}

// Called by the page for a name it shows itself (a file it could not read, the
// files it lists): the name as the program shows one, valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* linesketch_printable_name(const char* name) {
    static std::string shown;
    shown = linesketch::printable_name(name);
    return shown.c_str();
}

// Called by the page for its help: the page's rows of the keys' help
// (page_help.h), valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* linesketch_key_help() {
    static std::string text;
    text = linesketch::page_help_text();
    return text.c_str();
}

// Called by the page for the picture's text alternative and when the user
// asks where the cursor is: what the picture holds and where the cursor is,
// as its status line shows it; valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* linesketch_describe() {
    static std::string text;
    const int count = linesketch::shown_segments;
    text = "picture of " + std::to_string(count) + (count == 1 ? " segment" : " segments");
    if (const auto cursor = host.shown_cursor()) {
        text +=
            ", cursor at " + std::to_string(cursor->first) + ", " + std::to_string(cursor->second);
    } else if (host.prompt_open()) {
        text += ", the save prompt is open";
    }
    return text.c_str();
}

// Called by the page's own keys: its buttons under the canvas and its name
// field, with the browser's name for the key.
extern "C" EMSCRIPTEN_KEEPALIVE void linesketch_page_key(const char* key) {
    host.button_key(key);
}

// Called by the Undo and Redo buttons and the pointer on the canvas, with a
// HostAction::Kind and a pixel of the picture.
extern "C" EMSCRIPTEN_KEEPALIVE void linesketch_host_action(int kind, int x, int y) {
    using Kind = linesketch::HostAction::Kind;
    if (kind < 0 || kind > static_cast<int>(Kind::mark)) {
        return;
    }
    host.act({static_cast<Kind>(kind), static_cast<std::int16_t>(std::clamp(x, -1, 320)),
              static_cast<std::int16_t>(std::clamp(y, -1, 200))});
}

// Called by the "Start again" button.
extern "C" EMSCRIPTEN_KEEPALIVE void linesketch_start_again() {
    host.request_new_session();
}

// Called by the screenshot link: the screen as last shown, its 320 x 200
// palette indices, which the page's screenshot module (web_png.cpp) makes
// the PNG of; null before the first frame.
extern "C" EMSCRIPTEN_KEEPALIVE const std::uint8_t* linesketch_screen_pixels() {
    const linesketch::Screen* screen = host.shown_screen();
    return screen != nullptr ? screen->pixels().data() : nullptr;
}

int main() {
    host.listen();
    // A drawing kept from a page closed before is offered first.
    if (linesketch::page_has_kept()) {
        host.restore_display();
        host.wait_for_new_session();
    }
    for (;;) {
        linesketch::run_session();
        host.wait_for_new_session();
    }
}
