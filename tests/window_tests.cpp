#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <SDL.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "help/key_help.h"
#include "hosts/window/help_overlay.h"
#include "hosts/window/sdl_host.h"
#include "hosts/window/window_frame.h"
#include "platform/cursor_marker.h"
#include "platform/font.h"
#include "support/png_reader.h"
#include "support/process.h"
#include "support/screen_text.h"
#include "support/sdl_events.h"
#include "support/session.h"

namespace linesketch {
namespace {

using testing::key_down;
using testing::text_input;

namespace fs = std::filesystem;
using testing::directory_names;
using testing::read_file;
using testing::TemporaryDirectory;

void push(SDL_Event event) {
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// The window on SDL's dummy driver: no display is needed to see what the
// host does with the events it receives.
class WindowDummyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        std::string error;
        ASSERT_TRUE(host.open({2, false, false}, error)) << error;
        previous = fs::current_path();
        fs::current_path(directory.path());
    }
    void TearDown() override {
        fs::current_path(previous);
        ::unsetenv("SDL_VIDEODRIVER");
    }

    TemporaryDirectory directory;
    fs::path previous;
    SdlHost host;
    Screen screen;
    Keyboard keyboard;
};

TEST_F(WindowDummyTest, QueuesEachKeyOnceInTypingOrder) {
    push(key_down(SDLK_s));
    push(text_input("s"));
    push(key_down(SDLK_LEFT));
    push(key_down(SDLK_RETURN));
    EXPECT_EQ(host.pump(screen, keyboard), PumpResult::keep_running);
    EXPECT_EQ(keyboard.take_key(), "s");
    EXPECT_EQ(keyboard.take_key(), extended_key(scan_left));
    EXPECT_EQ(keyboard.take_key(), "\r");
    EXPECT_EQ(keyboard.take_key(), "");
}

TEST_F(WindowDummyTest, BreakIsASignalAndNeverAKey) {
    push(key_down(SDLK_c, KMOD_LCTRL));
    host.pump(screen, keyboard);
    EXPECT_FALSE(keyboard.has_keys());
    EXPECT_TRUE(keyboard.take_break());
}

TEST_F(WindowDummyTest, F12WritesTheScreenToTheNextFreeNumberWithoutReachingTheEditor) {
    screen.plot_line(0, 0, 319, 199, 13);
    testing::write_file("linesketch-001.png", "taken");
    push(key_down(SDLK_F12));
    host.pump(screen, keyboard);
    EXPECT_FALSE(keyboard.has_keys());
    EXPECT_EQ(read_file("linesketch-001.png"), "taken");
    const auto image = testing::read_indexed_png("linesketch-002.png");
    ASSERT_TRUE(image);
    EXPECT_TRUE(std::equal(screen.pixels().begin(), screen.pixels().end(), image->indices.begin(),
                           image->indices.end()));
}

TEST_F(WindowDummyTest, F12NeverWritesThroughALinkUnderTheNextName) {
    struct LinkCase {
        const char* name;
        bool target_exists;
    };
    const std::vector<LinkCase> cases = {
        {"a link to nothing", false},
        {"a link to a file elsewhere", true},
    };
    screen.plot_line(0, 0, 319, 199, 13);
    for (const LinkCase& test : cases) {
        SCOPED_TRACE(test.name);
        fs::remove_all(directory.path() / "elsewhere");
        for (const char* name : {"linesketch-001.png", "linesketch-002.png"}) {
            fs::remove(name);
        }
        fs::create_directory("elsewhere");
        const fs::path target = directory.path() / "elsewhere" / "target.png";
        if (test.target_exists) {
            testing::write_file(target, "kept");
        }
        fs::create_symlink(target, "linesketch-001.png");
        push(key_down(SDLK_F12));
        host.pump(screen, keyboard);
        EXPECT_TRUE(fs::is_symlink("linesketch-001.png"));
        EXPECT_EQ(fs::read_symlink("linesketch-001.png"), target);
        if (test.target_exists) {
            EXPECT_EQ(read_file(target), "kept");
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
        }
        const auto image = testing::read_indexed_png("linesketch-002.png");
        ASSERT_TRUE(image);
        EXPECT_TRUE(std::equal(screen.pixels().begin(), screen.pixels().end(),
                               image->indices.begin(), image->indices.end()));
    }
}

TEST_F(WindowDummyTest, UndoRedoAndThePointerReachTheEditorAsActionsInOrderWithTheKeys) {
    // The first pass shows the picture, and with it where the pointer reads.
    host.pump(screen, keyboard);
    push(key_down(SDLK_z, KMOD_LCTRL));
    push(key_down(SDLK_LEFT));
    push(key_down(SDLK_e, KMOD_LALT));
    // The window is 640 x 480 (scale 2, the monitor's shape): 2 x 2.4 a pixel.
    push(testing::mouse_down(SDL_BUTTON_LEFT, 321, 241));
    push(testing::mouse_up(SDL_BUTTON_LEFT, 321, 241));
    push(testing::mouse_down(SDL_BUTTON_RIGHT, 5000, -7));
    host.pump(screen, keyboard);
    EXPECT_EQ(keyboard.take_action(), HostAction{HostAction::Kind::undo});
    EXPECT_EQ(keyboard.take_key_before_action(), extended_key(scan_left));
    EXPECT_EQ(keyboard.take_action(), HostAction{HostAction::Kind::redo});
    EXPECT_EQ(keyboard.take_action(), (HostAction{HostAction::Kind::press, 160, 100}));
    EXPECT_EQ(keyboard.take_action(), (HostAction{HostAction::Kind::release, 160, 100}));
    EXPECT_EQ(keyboard.take_action(), (HostAction{HostAction::Kind::mark, 319, 0}));
    EXPECT_FALSE(keyboard.has_keys());
}

// The key or click that closes the help goes no further, nor does the rest
// of that click; the next one does.
TEST_F(WindowDummyTest, TheKeyOrClickThatClosesTheHelpNeverReachesTheEditor) {
    host.pump(screen, keyboard);
    push(key_down(SDLK_F1));
    push(key_down(SDLK_s));
    push(text_input("s"));
    push(key_down(SDLK_t));
    push(text_input("t"));
    host.pump(screen, keyboard);
    EXPECT_EQ(keyboard.take_key(), "t");
    EXPECT_FALSE(keyboard.has_keys());

    push(key_down(SDLK_F1));
    push(testing::mouse_down(SDL_BUTTON_LEFT, 100, 100));
    push(testing::mouse_motion(200, 100, SDL_BUTTON_LMASK));
    push(testing::mouse_up(SDL_BUTTON_LEFT, 200, 100));
    push(key_down(SDLK_z, KMOD_LCTRL));
    push(testing::mouse_down(SDL_BUTTON_LEFT, 100, 120));
    host.pump(screen, keyboard);
    EXPECT_EQ(keyboard.take_action(), HostAction{HostAction::Kind::undo});
    EXPECT_EQ(keyboard.take_action(), (HostAction{HostAction::Kind::press, 50, 50}));
    EXPECT_FALSE(keyboard.has_keys());

    // F1 again closes it too, and a break still breaks.
    push(key_down(SDLK_F1));
    push(key_down(SDLK_F1));
    push(key_down(SDLK_F1));
    push(key_down(SDLK_c, KMOD_LCTRL));
    host.pump(screen, keyboard);
    EXPECT_FALSE(keyboard.has_keys());
    EXPECT_TRUE(keyboard.take_break());
}

TEST_F(WindowDummyTest, ClosingTheWindowEndsTheProgram) {
    push(testing::quit_event());
    EXPECT_EQ(host.pump(screen, keyboard), PumpResult::quit);
}

// True when text stands at (x, y) of a 320 x 200 frame, drawn in the
// program's font in one colour: its glyphs' ink in that colour, and nothing
// else of the cells.
bool text_at(const std::vector<std::uint32_t>& frame, int x, int y, std::string_view text,
             std::uint32_t colour) {
    const int width = static_cast<int>(text.size()) * glyph_size;
    if (x < 0 || y < 0 || x + width > Screen::width || y + glyph_size > Screen::height) {
        return false;
    }
    for (int row = 0; row < glyph_size; ++row) {
        for (int column = 0; column < width; ++column) {
            const Glyph& glyph =
                glyph_for(static_cast<unsigned char>(text[static_cast<std::size_t>(column / 8)]));
            const bool ink = (glyph[static_cast<std::size_t>(row)] & (0x80U >> (column % 8))) != 0;
            const std::uint32_t shown = frame[static_cast<std::size_t>(y + row) * Screen::width +
                                              static_cast<std::size_t>(x + column)];
            if (ink != (shown == colour)) {
                return false;
            }
        }
    }
    return true;
}

// Where text stands first, reading from the top left.
std::optional<std::array<int, 2>> find_text(const std::vector<std::uint32_t>& frame,
                                            std::string_view text, std::uint32_t colour) {
    for (int y = 0; y < Screen::height; ++y) {
        for (int x = 0; x < Screen::width; ++x) {
            if (text_at(frame, x, y, text, colour)) {
                return std::array<int, 2>{x, y};
            }
        }
    }
    return std::nullopt;
}

// The help says what --help and every host say, row for row from the same
// table, keys and actions lined up, over the picture darkened.
TEST(WindowHelpTest, TheHelpShowsEveryRowOfTheKeysHelpOverTheDarkenedPicture) {
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(Screen::width) * Screen::height,
                                     0xFFFFFFFFU);
    draw_help_overlay(frame);
    const std::size_t width = help_keys_width(HelpHost::window);
    int last_y = -1;
    for (const auto rows : {editor_key_help(), host_key_help(HelpHost::window)}) {
        for (const KeyHelpRow& row : rows) {
            SCOPED_TRACE(std::string(row.keys));
            // The keys with the spaces that line the actions up.
            std::string keys_column(row.keys);
            keys_column.resize(width + 2, ' ');
            const auto keys = find_text(frame, keys_column, help_keys_colour);
            ASSERT_TRUE(keys);
            const int action_x = (*keys)[0] + static_cast<int>(keys_column.size()) * glyph_size;
            EXPECT_TRUE(text_at(frame, action_x, (*keys)[1], row.action, help_action_colour));
            EXPECT_GT((*keys)[1], last_y) << "in the table's order";
            last_y = (*keys)[1];
        }
    }
    // The picture stays in view around the box, darker.
    EXPECT_NE(frame[0], 0xFFFFFFFFU);
    EXPECT_NE(frame[0] & 0xFFFFFFU, 0U);
}

// Under the keys the help lists the drawings earlier sessions kept, the
// newest two with their time and segments, and still ends with its last line
// inside the box: the window's help has room for no more.
TEST(WindowHelpTest, TheHelpListsTheNewestKeptDrawingsUnderTheKeys) {
    std::vector<std::uint32_t> frame(static_cast<std::size_t>(Screen::width) * Screen::height,
                                     0xFF000000U);
    set_kept_help(30000, {{"2026-03-07 12:34:56", 100}, {"2026-03-01 08:00:00", 1}});
    draw_help_overlay(frame);
    set_kept_help(0, {});
    const auto heading = find_text(frame, "Unsaved drawings kept: 30000", help_heading_colour);
    const auto newest = find_text(frame, "  2026-03-07 12:34:56  100 segments", help_action_colour);
    const auto next = find_text(frame, "  2026-03-01 08:00:00  1 segment", help_action_colour);
    const auto last = find_text(frame, "Any key or click closes this.", help_heading_colour);
    const auto f1 = find_text(frame, "F1", help_keys_colour);
    ASSERT_TRUE(heading);
    ASSERT_TRUE(newest);
    ASSERT_TRUE(next);
    ASSERT_TRUE(last);
    ASSERT_TRUE(f1);
    EXPECT_LT((*f1)[1], (*heading)[1]);
    EXPECT_EQ((*newest)[1], (*heading)[1] + glyph_size);
    EXPECT_EQ((*next)[1], (*newest)[1] + glyph_size);
    EXPECT_GT((*last)[1], (*next)[1]);
}

// The marker goes where the editor's cursor is, read from the status line in
// every state the editor shows it; while that row holds the save prompt it
// says nothing, and the window keeps the marker where it was.
TEST(PlatformCursorMarkerTest, TheStatusLineSaysWhereTheCursorIs) {
    struct StatusCase {
        const char* name;
        std::string keys;
        bool known;
    };
    const std::vector<StatusCase> cases = {
        {"at the start", "", true},
        {"after steps", "Right*3 Down*2", true},
        {"at the top left, under the status line", "Left*40 Up*40", true},
        {"at the bottom right", "Right*40 Down*40", true},
        {"with a start point", "Space Right*2", true},
        {"after a segment", "Space Right*2 Space Up*3", true},
        {"after a clear", "Right*2 Space Down Space C", true},
        {"after a save", "Left S p Enter Idle", true},
        {"in the save prompt", "Left S p", false},
    };
    for (const StatusCase& test : cases) {
        SCOPED_TRACE(test.name);
        testing::Session session;
        session.play(test.keys);
        const auto cursor = cursor_from_status(session.screen());
        ASSERT_EQ(cursor.has_value(), test.known);
        if (cursor) {
            EXPECT_EQ(cursor->x, session.state().cursor_x);
            EXPECT_EQ(cursor->y, session.state().cursor_y);
        }
    }
}

// The window's frame: the screen through the palette, and the marker over
// the screen's black alone, never over the cursor, a dot or a line.
TEST(WindowFrameTest, TheMarkerIsDrawnAroundTheCursorOverTheBlackAlone) {
    Screen screen;
    screen.plot_line(157, 100, 163, 100, 10);  // under the left and right arms
    screen.plot_point(160, 100, 12);
    screen.plot_point(160, 97, 8);  // under the upper arm
    const auto word = [&screen](int x, int y) {
        return argb_word(screen.palette()[screen.pixel(x, y)]);
    };
    const std::uint32_t marker_word = argb_word(cursor_marker_colour);
    WindowFrame plain;
    plain.compose({screen, std::nullopt});
    WindowFrame marked;
    marked.compose({screen, ScreenPoint{160, 100}});
    int drawn = 0;
    for (int y = 0; y < Screen::height; ++y) {
        for (int x = 0; x < Screen::width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * Screen::width + x;
            ASSERT_EQ(plain.pixels()[i], word(x, y)) << x << ", " << y;
            const bool in_marker =
                std::any_of(cursor_marker_pixels.begin(), cursor_marker_pixels.end(),
                            [x, y](const MarkerPixel& pixel) {
                                return 160 + pixel.dx == x && 100 + pixel.dy == y;
                            });
            const bool over_black = in_marker && screen.pixel(x, y) == 0;
            EXPECT_EQ(marked.pixels()[i], over_black ? marker_word : word(x, y)) << x << ", " << y;
            drawn += over_black ? 1 : 0;
        }
    }
    // The line and the dot hide five of the twelve.
    EXPECT_EQ(drawn, 7);
}

// A frame composed again only in the rectangles of the marker's old and new
// places is the frame composed whole, also at the screen's edges.
TEST(WindowFrameTest, TheMarkersOldAndNewRectanglesAreAllThatAMoveChanges) {
    Screen screen;
    screen.plot_line(0, 199, 319, 199, 14);
    const std::vector<std::pair<ScreenPoint, ScreenPoint>> moves = {{{160, 100}, {165, 100}},
                                                                    {{5, 5}, {5, 10}},
                                                                    {{315, 195}, {310, 195}},
                                                                    {{0, 0}, {319, 199}}};
    for (const auto& [from, to] : moves) {
        SCOPED_TRACE(std::to_string(to.x) + ", " + std::to_string(to.y));
        WindowFrame moved;
        moved.compose({screen, from});
        std::vector<ScreenRect> rects;
        for (const auto& rect : {marker_rect(from), marker_rect(to)}) {
            ASSERT_TRUE(rect);
            EXPECT_GE(rect->x, 0);
            EXPECT_GE(rect->y, 0);
            EXPECT_LE(rect->x + rect->width, Screen::width);
            EXPECT_LE(rect->y + rect->height, Screen::height);
            rects.push_back(*rect);
        }
        moved.compose({screen, to}, rects);
        WindowFrame whole;
        whole.compose({screen, to});
        EXPECT_EQ(moved.pixels(), whole.pixels());
    }
    EXPECT_FALSE(marker_rect(std::nullopt));
}

// The host's only window.
SDL_Window* the_window() {
    SDL_Window* found = nullptr;
    for (Uint32 id = 1; id < 1000; ++id) {
        if (SDL_Window* window = SDL_GetWindowFromID(id); window != nullptr) {
            EXPECT_EQ(found, nullptr) << "more than one window";
            found = window;
        }
    }
    return found;
}

// The title, and the messages that stand in for it, reach SDL (and so X's
// WM_NAME and _NET_WM_NAME) as UTF-8 with no control byte, whoever made them.
TEST(WindowTitleTest, ControlBytesAndWhatIsNotUtf8AreEscapedAndTheEscapedLeftAlone) {
    struct TitleCase {
        const char* name;
        std::string text;
        std::string shown;
    };
    const std::vector<TitleCase> cases = {
        {"raw", "linesketch: \x1b]2;PWNED\a\nA\xff.BAS",
         "linesketch: \\x1B]2;PWNED\\x07\\x0AA\\xFF.BAS"},
        {"escaped before", "linesketch: \\x1B]2;PWNED\\x07", "linesketch: \\x1B]2;PWNED\\x07"},
        {"UTF-8", "linesketch: Zeichnung \xc3\xa4.BAS", "linesketch: Zeichnung \xc3\xa4.BAS"},
        {"right-to-left override", "linesketch: \xe2\x80\xaeSAB.cip",
         "linesketch: \\xE2\\x80\\xAESAB.cip"},
    };
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    for (const TitleCase& test : cases) {
        SCOPED_TRACE(test.name);
        {
            SdlHost host;
            std::string error;
            ASSERT_TRUE(host.open({2, false, false, test.text}, error)) << error;
            SDL_Window* window = the_window();
            ASSERT_NE(window, nullptr);
            // Until the first key, it says where the help is.
            EXPECT_EQ(SDL_GetWindowTitle(window), test.shown + " - F1 for help") << "as the title";
            host.report(test.text);
            EXPECT_EQ(SDL_GetWindowTitle(window), test.shown) << "as a message";
        }
    }
    ::unsetenv("SDL_VIDEODRIVER");
}

TEST(WindowTitleTest, TheTitleNamesTheHelpUntilTheFirstKeyOrClick) {
    struct HintCase {
        const char* name;
        std::string title;
        SDL_Event first;
        std::string hinted;
    };
    const std::vector<HintCase> cases = {
        {"a key", "linesketch", key_down(SDLK_LEFT), "linesketch: F1 for help"},
        {"a click", "linesketch: PIC.BAS", testing::mouse_down(SDL_BUTTON_RIGHT, 9, 9),
         "linesketch: PIC.BAS - F1 for help"},
    };
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    for (const HintCase& test : cases) {
        SCOPED_TRACE(test.name);
        SdlHost host;
        Screen screen;
        Keyboard keyboard;
        std::string error;
        ASSERT_TRUE(host.open({2, false, false, test.title}, error)) << error;
        SDL_Window* window = the_window();
        ASSERT_NE(window, nullptr);
        host.pump(screen, keyboard);
        EXPECT_EQ(SDL_GetWindowTitle(window), test.hinted);
        // A modifier alone, or the pointer moving, is neither.
        push(key_down(SDLK_LSHIFT, KMOD_LSHIFT));
        push(testing::mouse_motion(20, 20, 0));
        host.pump(screen, keyboard);
        EXPECT_EQ(SDL_GetWindowTitle(window), test.hinted);
        push(test.first);
        host.pump(screen, keyboard);
        EXPECT_EQ(SDL_GetWindowTitle(window), test.title);
        // A message stands for a while, then the usual title comes back.
        host.report("linesketch: wrote linesketch-001.png");
        EXPECT_EQ(SDL_GetWindowTitle(window), std::string("linesketch: wrote linesketch-001.png"));
    }
    ::unsetenv("SDL_VIDEODRIVER");
}

// What SDL, and the libraries it tries, say to standard error at start-up is
// heard only when asked for. Where no X display is there SDL tries Wayland,
// whose library complains of a missing XDG_RUNTIME_DIR (su, sudo, containers).
TEST(WindowLogTest, StandardErrorHearsOnlyTheProgramUnlessSdlsLogIsAskedFor) {
    TemporaryDirectory directory;
    std::vector<std::string> environment = testing::no_display;
    environment.emplace_back("XDG_RUNTIME_DIR=");
    environment.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    const std::string no_window = "linesketch: no window can open: no display found\n";
    const auto quiet =
        testing::run_process({LINESKETCH_BINARY, "--window"}, directory.path(), {}, environment);
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.err, no_window);

    environment.emplace_back("LINESKETCH_SDL_LOG=1");
    const auto asked =
        testing::run_process({LINESKETCH_BINARY, "--window"}, directory.path(), {}, environment);
    EXPECT_EQ(asked.status, 1);
    EXPECT_TRUE(asked.err.ends_with(no_window)) << asked.err;
    // SDL tries Wayland where its library is there, as it is with Debian's SDL.
    if (void* wayland = ::dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_LOCAL)) {
        ::dlclose(wayland);
        EXPECT_NE(asked.err.find("XDG_RUNTIME_DIR"), std::string::npos) << asked.err;
    }
}

std::string find_program(const std::string& name) {
    for (const char* directory : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const fs::path path = fs::path(directory) / name;
        if (::access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return {};
}

// A real window on a private Xvfb display, driven with xdotool as a user would.
class WindowXvfbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (find_program("Xvfb").empty() || find_program("xdotool").empty()) {
            GTEST_SKIP() << "Xvfb and xdotool are not installed (apt-get install xvfb xdotool)";
        }
    }

    // Runs one of the driving scripts in tests/support against the program
    // and returns what it printed; it must end with "linesketch exited with 0".
    // Each of environment is NAME=VALUE, for the script and the display.
    std::string drive(const std::string& script, const std::vector<std::string>& arguments = {},
                      const std::vector<std::string>& environment = {}) {
        std::vector<std::string> command = {LINESKETCH_SOURCE_DIR "/scripts/with-xvfb", "/bin/sh",
                                            LINESKETCH_SOURCE_DIR "/tests/support/" + script,
                                            LINESKETCH_BINARY};
        command.insert(command.end(), arguments.begin(), arguments.end());
        // Unsaved drawings are kept here, never in the home folder. With no
        // XDG_RUNTIME_DIR, as under su or sudo, nothing is said of it.
        std::vector<std::string> variables = {
            "ASAN_OPTIONS=detect_leaks=0", "SDL_VIDEODRIVER=", "XDG_RUNTIME_DIR=",
            "XDG_STATE_HOME=" + (directory.path() / "state").string()};
        variables.insert(variables.end(), environment.begin(), environment.end());
        const auto result = testing::run_process(command, directory.path(), {}, variables);
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        const std::string ending = "linesketch exited with 0\n";
        EXPECT_TRUE(result.out.ends_with(ending)) << result.out << result.err;
        errors = result.err;
        return result.out;
    }

    // The drawings kept in the session's state folder.
    std::vector<fs::path> kept_files() const {
        return testing::kept_drawings(directory.path() / "state");
    }

    std::string errors;
    TemporaryDirectory directory;
};

#ifdef LINESKETCH_CLOSE_WINDOW
constexpr const char* window_closer = LINESKETCH_CLOSE_WINDOW;
#else
constexpr const char* window_closer = "";
#endif

// What keep_in_window.sh draws, as a save writes it.
const std::string two_segments =
    "LINE ( 160 , 100 ) - ( 165 , 100 ), 13\r\nLINE ( 165 , 105 ) - ( 175 , 105 ), 13\r\n";

TEST_F(WindowXvfbTest, EveryEndingKeepsTheUnsavedDrawingAndSaysWhere) {
    struct Ending {
        std::string ending;  // as keep_in_window.sh takes it
        std::string closer;  // the program that closes the window, for "close"
    };
    std::vector<Ending> endings = {{"Escape", ""}, {"break", ""}, {"TERM", ""}, {"HUP", ""}};
    if (*window_closer != '\0') {
        endings.push_back({"close", window_closer});
    }
    // Another program destroys the window: no close button asked first.
    endings.push_back({"close", LINESKETCH_SOURCE_DIR "/tests/support/destroy_window.sh"});
    for (const auto& [ending_name, closer] : endings) {
        std::string ending = ending_name;
        if (!closer.empty()) {
            ending += " by ";
            ending += closer;
        }
        fs::remove_all(directory.path() / "state");
        drive("keep_in_window.sh", {ending_name, closer.empty() ? window_closer : closer});
        const auto kept = kept_files();
        ASSERT_EQ(kept.size(), 1U) << ending << ": " << errors;
        EXPECT_EQ(read_file(kept[0]), two_segments) << ending;
        EXPECT_EQ(errors,
                  "linesketch: 2 segments were not saved; kept in " + kept[0].string() + "\n")
            << ending;
        EXPECT_EQ(directory_names(kept[0].parent_path()).size(), 1U) << ending;
    }
}

TEST_F(WindowXvfbTest, AfterASaveWithNothingNewNothingIsKept) {
    drive("keep_in_window.sh", {"Escape", window_closer, "S p i c Return"});
    EXPECT_EQ(read_file(directory.path() / "PIC.BAS"), two_segments);
    EXPECT_TRUE(kept_files().empty());
    EXPECT_EQ(errors, "");
}

TEST_F(WindowXvfbTest, AKilledWindowsDrawingIsKeptAtTheNextStart) {
    const auto killed = testing::run_process(
        {LINESKETCH_SOURCE_DIR "/scripts/with-xvfb", "/bin/sh",
         LINESKETCH_SOURCE_DIR "/tests/support/keep_in_window.sh", LINESKETCH_BINARY, "KILL",
         window_closer},
        directory.path(), {},
        {"ASAN_OPTIONS=detect_leaks=0",
         "SDL_VIDEODRIVER=", "XDG_STATE_HOME=" + (directory.path() / "state").string()});
    EXPECT_EQ(killed.out, "linesketch exited with 137\n") << killed.err;
    EXPECT_TRUE(kept_files().empty());
    const auto next = testing::run_process(
        {LINESKETCH_BINARY, "--headless", "--keep-unsaved=yes", "--keys", "/dev/null"},
        directory.path(), {}, {"XDG_STATE_HOME=" + (directory.path() / "state").string()});
    const auto kept = kept_files();
    ASSERT_EQ(kept.size(), 1U) << next.err;
    EXPECT_EQ(read_file(kept[0]), two_segments);
    EXPECT_EQ(next.err,
              "linesketch: 2 segments were not saved; kept in " + kept[0].string() + "\n");
}

// The server killed, or the window's connection to it cut (xkill): the end
// a closed window has, with the drawing kept, its line, no lock left behind
// and the screenshot of what the window showed.
TEST_F(WindowXvfbTest, ADisplayThatGoesAwayEndsTheProgramAsAClosedWindowDoes) {
    TemporaryDirectory headless;
    // The idle polls finish the status line, as the window's wait for a key does.
    testing::write_file(headless.path() / "keys.txt",
                        "Space Right Space Down Space Right*2 Space Idle*100");
    ASSERT_EQ(testing::run_process({LINESKETCH_BINARY, "--headless", "--keys", "keys.txt",
                                    "--screenshot", "shot.png"},
                                   headless.path())
                  .status,
              0);
    const auto expected = testing::read_indexed_png(headless.path() / "shot.png");
    ASSERT_TRUE(expected);
    const bool can_cut = !find_program("xkill").empty();
    std::vector<std::string> endings = {"server"};
    if (can_cut) {
        endings.emplace_back("connection");
    }
    for (const std::string& how : endings) {
        SCOPED_TRACE(how);
        fs::remove_all(directory.path() / "state");
        fs::remove(directory.path() / "shot.png");
        EXPECT_EQ(drive("window_display_lost.sh", {how}), "linesketch exited with 0\n");
        const auto kept = kept_files();
        ASSERT_EQ(kept.size(), 1U) << errors;
        EXPECT_EQ(read_file(kept[0]), two_segments);
        EXPECT_EQ(errors,
                  "linesketch: 2 segments were not saved; kept in " + kept[0].string() + "\n");
        EXPECT_EQ(directory_names(kept[0].parent_path()).size(), 1U);
        const auto image = testing::read_indexed_png(directory.path() / "shot.png");
        ASSERT_TRUE(image);
        EXPECT_EQ(image->indices, expected->indices);
    }
    if (!can_cut) {
        GTEST_SKIP() << "the cut connection needs xkill (apt-get install x11-utils)";
    }
}

// A failed save says why on standard error, which no one reads any more
// (`linesketch 2>&1 | true`): the session goes on to the next save.
TEST_F(WindowXvfbTest, AClosedStandardErrorNeverEndsTheSession) {
    EXPECT_EQ(drive("window_closed_output.sh"), "linesketch exited with 0\n");
    EXPECT_EQ(read_file(directory.path() / "PIC.BAS"),
              "LINE ( 160 , 100 ) - ( 165 , 100 ), 13\r\n");
}

TEST_F(WindowXvfbTest, TypedKeysGiveThePictureFileAndTheHeadlessScreen) {
    EXPECT_EQ(drive("type_in_window.sh"), "linesketch exited with 0\n");
    EXPECT_EQ(read_file(directory.path() / "PIC.BAS"),
              "LINE ( 160 , 100 ) - ( 200 , 100 ), 13\r\n");
    const auto image = testing::read_indexed_png(directory.path() / "linesketch-001.png");
    ASSERT_TRUE(image) << directory_names(directory.path()).size();
    // The same keys played headless give the same screen, index for index.
    TemporaryDirectory headless;
    testing::write_file(headless.path() / "keys.txt", "Space Right*8 Space S p i c Enter");
    const auto played = testing::run_process(
        {LINESKETCH_BINARY, "--headless", "--keys", "keys.txt", "--screenshot", "shot.png"},
        headless.path());
    ASSERT_EQ(played.status, 0) << played.err;
    const auto expected = testing::read_indexed_png(headless.path() / "shot.png");
    ASSERT_TRUE(expected);
    EXPECT_EQ(image->palette, expected->palette);
    EXPECT_EQ(image->indices, expected->indices);
}

TEST_F(WindowXvfbTest, TerminateClosesTheWindowAndEndsWithStatusZero) {
    EXPECT_EQ(drive("terminate_window.sh"), "linesketch exited with 0\n");
    // It ended through the program's own ending, which writes the screenshot.
    EXPECT_TRUE(testing::read_indexed_png(directory.path() / "shot.png"));
}

TEST_F(WindowXvfbTest, ASignalEndsTheWaitForAKeyAfterABreak) {
    for (const char* signal : {"TERM", "HUP", "INT"}) {
        EXPECT_EQ(drive("break_then_signal.sh", {signal}), "linesketch exited with 0\n") << signal;
        // It was waiting for the key when the signal came.
        const Screen screen = testing::screen_from_png(directory.path() / "shot.png");
        EXPECT_EQ(testing::read_text_row(screen, 2).text.substr(0, 7), "*Break*") << signal;
        EXPECT_EQ(testing::read_text_row(screen, 3).text.substr(0, 31),
                  "Hit any key to return to system")
            << signal;
    }
}

TEST_F(WindowXvfbTest, AClickAnswersTheBreaksQuestionAsAKeyDoes) {
    EXPECT_EQ(drive("break_then_click.sh"), "linesketch exited with 0\n");
    const Screen screen = testing::screen_from_png(directory.path() / "shot.png");
    EXPECT_EQ(testing::read_text_row(screen, 3).text.substr(0, 31),
              "Hit any key to return to system");
}

TEST_F(WindowXvfbTest, TheWindowCannotBeMadeSmallerThanThePictureAtScaleOne) {
    EXPECT_EQ(drive("window_hints.sh", {"--scale", "1"}),
              "Title: linesketch: F1 for help\n"
              "program specified minimum size: 320 by 240\n"
              "Geometry: 320x240\n"
              "linesketch exited with 0\n");
    EXPECT_EQ(drive("window_hints.sh", {"--scale", "2", "--square-pixels"}),
              "Title: linesketch: F1 for help\n"
              "program specified minimum size: 320 by 200\n"
              "Geometry: 640x400\n"
              "linesketch exited with 0\n");
}

TEST_F(WindowXvfbTest, AScaleTooLargeForTheDesktopIsLoweredToTheLargestThatFits) {
    // The test display is 1024 x 768: 3 times 320 x 240 is the most that fits.
    EXPECT_EQ(drive("window_hints.sh", {"--scale", "10"}),
              "Title: linesketch: F1 for help\n"
              "program specified minimum size: 320 by 240\n"
              "Geometry: 960x720\n"
              "linesketch exited with 0\n");
    EXPECT_EQ(errors,
              "linesketch: --scale 10 does not fit the desktop (1024 x 768); using --scale 3\n");
}

// Under a window manager its frame counts too: on a 1000 x 740 display 3
// times 320 x 240 fits alone, but not with openbox's title bar and border.
TEST_F(WindowXvfbTest, AScaleWhoseWindowWithItsFrameDoesNotFitIsLoweredToOneThatDoes) {
    if (find_program("openbox").empty()) {
        GTEST_SKIP() << "the window manager is not installed (apt-get install openbox)";
    }
    EXPECT_EQ(drive("window_framed.sh", {"--scale", "3"}, {"XVFB_SCREEN=1000x740x24"}),
              "Geometry: 640x480\n"
              "linesketch exited with 0\n");
    EXPECT_EQ(errors,
              "linesketch: --scale 3 does not fit the desktop (1000 x 740 with the window's "
              "frame); using --scale 2\n");
}

TEST_F(WindowXvfbTest, TheTitleSaysWhatTheScreenCannotThenGoesBack) {
    EXPECT_EQ(drive("window_titles.sh"),
              "linesketch: wrote linesketch-001.png\n"
              "linesketch\n"
              "linesketch: not saved: zz/Q.BAS: cannot create: No such file or directory\n"
              "linesketch\n"
              "linesketch exited with 0\n");
    EXPECT_TRUE(testing::read_indexed_png(directory.path() / "linesketch-001.png"));
}

TEST_F(WindowXvfbTest, AnOpenedPictureIsNamedInTheTitleAndShown) {
    testing::write_file(directory.path() / "PIC.BAS", "LINE ( 160 , 100 ) - ( 200 , 100 ), 13\r\n");
    EXPECT_EQ(drive("window_hints.sh", {"--scale=1", "--screenshot=shot.png", "PIC.BAS"}),
              "Title: linesketch: PIC.BAS - F1 for help\n"
              "program specified minimum size: 320 by 240\n"
              "Geometry: 320x240\n"
              "linesketch exited with 0\n");
    const Screen screen = testing::screen_from_png(directory.path() / "shot.png");
    EXPECT_EQ(screen.pixel(180, 100), 10);
}

TEST_F(WindowXvfbTest, APicturesNameWithControlBytesNeitherRetitlesNorBreaksTheWindowsName) {
    const std::string name = "\x1b]2;PWNED\a\nA\xff.BAS";
    testing::write_file(directory.path() / name, "LINE ( 160 , 100 ) - ( 200 , 100 ), 13\r\n");
    const std::string names = drive("window_name.sh", {name});
    EXPECT_EQ(names.find_first_of("\x1b\a"), std::string::npos) << names;
    // xprop writes a backslash in UTF-8 text as two.
    EXPECT_EQ(names,
              "WM_NAME(STRING) = \"linesketch: \\x1B]2;PWNED\\x07\\x0AA\\xFF.BAS - F1 for help\"\n"
              "_NET_WM_NAME(UTF8_STRING) = "
              "\"linesketch: \\\\x1B]2;PWNED\\\\x07\\\\x0AA\\\\xFF.BAS - F1 for help\"\n"
              "linesketch exited with 0\n");
}

// The window is made once, whichever renderer draws it: an OpenGL window
// made anew by its renderer would be mapped twice, and flash on a desktop.
TEST_F(WindowXvfbTest, TheWindowIsMappedOnceWithEitherRenderer) {
    for (const char* renderer : {"gl", "software"}) {
        EXPECT_EQ(drive("window_maps.sh", {"--renderer", renderer}),
                  "windows mapped: 1\n"
                  "linesketch exited with 0\n")
            << renderer;
    }
}

// A binary PPM file as window_pixels.py writes it.
struct WindowPixels {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
};

std::optional<WindowPixels> read_ppm(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    WindowPixels image;
    int maximum = 0;
    if (!(in >> magic >> image.width >> image.height >> maximum) || magic != "P6" ||
        maximum != 255 || in.get() != '\n') {
        return std::nullopt;
    }
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (Rgb& pixel : image.pixels) {
        pixel.r = static_cast<std::uint8_t>(in.get());
        pixel.g = static_cast<std::uint8_t>(in.get());
        pixel.b = static_cast<std::uint8_t>(in.get());
    }
    return in ? std::optional(image) : std::nullopt;
}

// With no window manager (the test display has none) the window cannot go
// full screen: Alt+Enter leaves the window as it is, and the picture is laid
// out for the window there is, not for the whole desktop. Why is said on
// standard error too, since no window manager shows the title.
TEST_F(WindowXvfbTest, AltEnterWithNoWindowManagerLeavesThePictureFittingTheWindow) {
    EXPECT_EQ(drive("window_full_screen.sh", {"--scale", "2", "--square-pixels", "--plain-cursor"}),
              "linesketch: full screen needs a window manager\n"
              "linesketch: wrote linesketch-001.png\n"
              "Geometry: 640x400\n"
              "linesketch exited with 0\n");
    EXPECT_EQ(errors, "linesketch: full screen needs a window manager\n");
    const auto screen = testing::read_indexed_png(directory.path() / "linesketch-001.png");
    const auto window = read_ppm(directory.path() / "window.ppm");
    ASSERT_TRUE(screen);
    ASSERT_TRUE(window);
    ASSERT_EQ(window->width, 640);
    ASSERT_EQ(window->height, 400);
    // At twice the size with square pixels each screen pixel is a 2 x 2 block.
    int wrong = 0;
    std::string first_wrong;
    for (int y = 0; y < window->height; ++y) {
        for (int x = 0; x < window->width; ++x) {
            const std::uint8_t index =
                screen->indices[static_cast<std::size_t>(y / 2) * Screen::width + x / 2];
            const Rgb& shown = window->pixels[static_cast<std::size_t>(y) * window->width + x];
            if (!(shown == screen->palette[index]) && wrong++ == 0) {
                first_wrong = std::to_string(x) + ", " + std::to_string(y);
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "the first at " << first_wrong;
}

// The screen that a key script gives, played headless, once the editor has
// had a few polls with no key after it, as the window, idle, gives it.
std::optional<testing::IndexedImage> headless_screen(const std::string& keys) {
    TemporaryDirectory headless;
    testing::write_file(headless.path() / "keys.txt", keys + " Idle*3");
    const auto played = testing::run_process({LINESKETCH_BINARY, "--headless", "--keep-unsaved=no",
                                              "--keys", "keys.txt", "--screenshot", "shot.png"},
                                             headless.path());
    EXPECT_EQ(played.status, 0) << played.err;
    return testing::read_indexed_png(headless.path() / "shot.png");
}

// The window draws its marker around the cursor over the picture; F12's
// screenshot and the one --screenshot writes are the editor's screen alone.
// At scale 2 with square pixels each screen pixel is a 2 x 2 block.
TEST_F(WindowXvfbTest, TheCursorsMarkerShowsInTheWindowAndNeverInAScreenshot) {
    drive("window_full_screen.sh", {"--scale", "2", "--square-pixels", "--screenshot=shot.png"});
    const auto expected = headless_screen("");
    const auto f12 = testing::read_indexed_png(directory.path() / "linesketch-001.png");
    const auto at_end = testing::read_indexed_png(directory.path() / "shot.png");
    const auto window = read_ppm(directory.path() / "window.ppm");
    ASSERT_TRUE(expected);
    ASSERT_TRUE(f12);
    ASSERT_TRUE(at_end);
    ASSERT_TRUE(window);
    EXPECT_EQ(f12->indices, expected->indices);
    EXPECT_EQ(at_end->indices, expected->indices);
    ASSERT_EQ(window->width, 640);
    ASSERT_EQ(window->height, 400);
    // The cursor starts at (160, 100), with black under every marker pixel.
    const auto marked = [](int x, int y) {
        return std::any_of(cursor_marker_pixels.begin(), cursor_marker_pixels.end(),
                           [x, y](const MarkerPixel& pixel) {
                               return 160 + pixel.dx == x && 100 + pixel.dy == y;
                           });
    };
    int wrong = 0;
    int marker = 0;
    std::string first_wrong;
    for (int y = 0; y < window->height; ++y) {
        for (int x = 0; x < window->width; ++x) {
            const std::uint8_t index =
                f12->indices[static_cast<std::size_t>(y / 2) * Screen::width + x / 2];
            const Rgb wanted = marked(x / 2, y / 2) ? cursor_marker_colour : f12->palette[index];
            const Rgb& shown = window->pixels[static_cast<std::size_t>(y) * window->width + x];
            marker += shown == cursor_marker_colour ? 1 : 0;
            if (!(shown == wanted) && wrong++ == 0) {
                first_wrong = std::to_string(x) + ", " + std::to_string(y);
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "the first at " << first_wrong;
    EXPECT_EQ(marker, 12 * 4);
}

// How many of the window's pixels (400 high with square pixels: each screen
// pixel a 2 x 2 block, black bars left and right of the picture) differ from
// the screen's, and where the first is.
std::string differences(const WindowPixels& window, const testing::IndexedImage& screen) {
    if (window.width < 640 || window.height != 400) {
        return "the window is " + std::to_string(window.width) + " x " +
               std::to_string(window.height);
    }
    const int bar = (window.width - 640) / 2;
    int wrong = 0;
    std::string first_wrong;
    for (int y = 0; y < window.height; ++y) {
        for (int x = 0; x < window.width; ++x) {
            const bool in_bar = x < bar || x >= bar + 640;
            const std::uint8_t index =
                in_bar ? 0
                       : screen.indices[static_cast<std::size_t>(y / 2) * Screen::width +
                                        static_cast<std::size_t>(x - bar) / 2];
            const Rgb& shown = window.pixels[static_cast<std::size_t>(y) * window.width + x];
            if (!(shown == (in_bar ? Rgb{} : screen.palette[index])) && wrong++ == 0) {
                first_wrong =
                    " (the first at " + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
    }
    return wrong == 0 ? "" : std::to_string(wrong) + " pixels differ" + first_wrong;
}

// The pointer and undo in a real window give the screen that the same
// actions give as the editor's own keys, played headless. The window is
// 640 x 400: picture pixel (x, y) is window pixel (2x, 2y).
TEST_F(WindowXvfbTest, ThePointerAndUndoGiveTheScreenOfTheSameKeysPlayedHeadless) {
    struct PointerCase {
        const char* name;
        std::vector<std::string> steps;  // as window_steps.sh takes them
        std::string keys;                // the same, as a headless key script
    };
    const std::vector<PointerCase> cases = {
        // The cursor starts at (160, 100); (100, 50) is 12 steps left, 10 up.
        {"click", {"mousemove --window WINDOW 201 101 click 1"}, "Left*12 Up*10"},
        {"click on the picture's last pixel",
         {"mousemove --window WINDOW 639 399 click 1"},
         "Right*31 Down*19"},
        // 800 x 400: the picture stands between two black bars 80 wide.
        {"click in the black bar left of the picture",
         {"windowsize WINDOW 800 400", "mousemove --window WINDOW 10 200 click 1"},
         "Left*31"},
        {"right click", {"mousemove --window WINDOW 400 240 click 3"}, "Right*8 Down*4 Space"},
        {"double click",
         {"mousemove --window WINDOW 200 100 click --repeat 2 --delay 80 1"},
         "Left*12 Up*10 Space"},
        {"drag",
         {"mousemove --window WINDOW 200 100 mousedown 1 mousemove --window WINDOW 300 160 "
          "mouseup 1"},
         "Left*12 Up*10 Space Right*10 Down*6 Space"},
        {"undo and redo",
         {"key --delay 40 space Right Right space Down Down space", "key ctrl+z", "key ctrl+z",
          "key ctrl+y", "key alt+u", "key alt+e"},
         "Space Right*2 Space Down*2 Space Undo Undo Redo Undo Redo"},
    };
    for (const PointerCase& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<std::string> arguments = {"--scale", "2", "--square-pixels", "--plain-cursor",
                                              "--"};
        arguments.insert(arguments.end(), test.steps.begin(), test.steps.end());
        EXPECT_EQ(drive("window_steps.sh", arguments),
                  "Title: linesketch\n"
                  "linesketch exited with 0\n");
        const auto window = read_ppm(directory.path() / "window.ppm");
        const auto screen = headless_screen(test.keys);
        ASSERT_TRUE(window);
        ASSERT_TRUE(screen);
        EXPECT_EQ(differences(*window, *screen), "");
    }
}

// Sending only what changed leaves the window just as drawing it whole would,
// at a scale whose rows are not whole window pixels (3.6 at scale 3), after
// steps, a segment, a click and the help come and gone, the cursor's marker
// moving with the cursor.
TEST_F(WindowXvfbTest, OnlyWhatChangedIsSentAndTheWindowShowsWhatAWholeFrameWould) {
    const std::vector<std::string> steps = {
        "--scale",
        "3",
        "--",
        "key --delay 40 space Right Right Right Down Down space Up",
        "mousemove --window WINDOW 500 300 click 1",
        "key F1",
        "key Escape",
        "key --delay 40 Left Left space",
    };
    std::vector<std::string> whole = {"--env=LINESKETCH_WHOLE_FRAMES=1"};
    whole.insert(whole.end(), steps.begin(), steps.end());
    const std::string ending = "Title: linesketch\nlinesketch exited with 0\n";
    EXPECT_EQ(drive("window_steps.sh", steps), ending);
    const std::string changed = read_file(directory.path() / "window.ppm");
    EXPECT_EQ(drive("window_steps.sh", whole), ending);
    const std::string drawn_whole = read_file(directory.path() / "window.ppm");
    EXPECT_GT(changed.size(), 960U * 720 * 3);
    EXPECT_TRUE(changed == drawn_whole) << "the windows differ";
}

// F1 shows the help over the picture; the next key (an arrow, which would
// move the cursor) closes it and does nothing else, and a click does as well.
TEST_F(WindowXvfbTest, F1ShowsTheHelpAndTheKeyOrClickThatClosesItDoesNothingElse) {
    for (const char* closer : {"key Right", "mousemove --window WINDOW 200 100 click 3"}) {
        SCOPED_TRACE(closer);
        EXPECT_EQ(drive("window_steps.sh", {"--scale", "2", "--square-pixels", "--plain-cursor",
                                            "--", "key F1", "save help", closer}),
                  "Title: linesketch\n"
                  "linesketch exited with 0\n");
        const auto window = read_ppm(directory.path() / "window.ppm");
        const auto help = read_ppm(directory.path() / "help.ppm");
        const auto screen = headless_screen("");
        ASSERT_TRUE(window);
        ASSERT_TRUE(help);
        ASSERT_TRUE(screen);
        EXPECT_EQ(differences(*window, *screen), "");
        // The help's box is where the picture was, and its text in the
        // help's colours; the screenshot of the editor's screen never has it.
        EXPECT_NE(differences(*help, *screen), "");
        const auto colour_count = [&help](std::uint32_t argb) {
            const Rgb rgb{static_cast<std::uint8_t>(argb >> 16),
                          static_cast<std::uint8_t>(argb >> 8), static_cast<std::uint8_t>(argb)};
            return std::count(help->pixels.begin(), help->pixels.end(), rgb);
        };
        EXPECT_GT(colour_count(help_box_colour), 640 * 100);
        EXPECT_GT(colour_count(help_keys_colour), 1000);
    }
}

// A drawing kept by an earlier session: the window's title says so until
// the first key, and F3 opens it as the command line opens its file, pixel
// for pixel, the title then naming it. Left as it was, it is kept again
// where it was. With a picture named, the title names the picture instead.
TEST_F(WindowXvfbTest, F3OpensTheDrawingAnEarlierSessionKeptAsItsFileOpens) {
    const std::string picture =
        "LINE ( 100 , 60 ) - ( 240 , 60 ), 13\r\nLINE ( 240 , 60 ) - ( 200 , 150 ), 13\r\n";
    const fs::path folder = directory.path() / "state" / "linesketch";
    const fs::path kept = folder / "unsaved-20260307-123456.BAS";
    fs::create_directories(folder);
    fs::permissions(directory.path() / "state", fs::perms::owner_all);
    fs::permissions(folder, fs::perms::owner_all);
    testing::write_file(kept, picture);
    testing::write_file(folder / "unsaved-20260101-000000.BAS",
                        "LINE ( 5 , 5 ) - ( 10 , 10 ), 13\r\n");
    EXPECT_EQ(drive("window_steps.sh",
                    {"--scale", "2", "--square-pixels", "--plain-cursor", "--", "title", "key F3"}),
              "Title: linesketch: 2 unsaved drawings kept, F1\n"
              "Title: linesketch: " +
                  kept.string() +
                  "\n"
                  "linesketch exited with 0\n");
    EXPECT_EQ(errors, "linesketch: 2 segments were not saved; kept in " + kept.string() + "\n");
    EXPECT_EQ(read_file(kept), picture);
    EXPECT_EQ(directory_names(folder).size(), 2U);
    const auto window = read_ppm(directory.path() / "window.ppm");
    ASSERT_TRUE(window);
    TemporaryDirectory headless;
    testing::write_file(headless.path() / "PIC.BAS", picture);
    const auto opened = testing::run_process({LINESKETCH_BINARY, "--headless", "--keep-unsaved=no",
                                              "--screenshot", "shot.png", "PIC.BAS"},
                                             headless.path());
    ASSERT_EQ(opened.status, 0) << opened.err;
    const auto screen = testing::read_indexed_png(headless.path() / "shot.png");
    ASSERT_TRUE(screen);
    EXPECT_EQ(differences(*window, *screen), "");

    testing::write_file(directory.path() / "PIC.BAS", picture);
    EXPECT_EQ(drive("window_steps.sh", {"--plain-cursor", "PIC.BAS", "--", "title"}),
              "Title: linesketch: PIC.BAS - F1 for help\n"
              "Title: linesketch: PIC.BAS - F1 for help\n"
              "linesketch exited with 0\n");
}

// A click walks the cursor left along a stored segment and then down; once
// it is there the window shows the segment whole: the screen of the same
// picture played headless, the cursor brought to the same point along no
// segment. The window is 640 x 400: picture pixel (x, y) is window pixel
// (2x, 2y).
TEST_F(WindowXvfbTest, AClickAlongAStoredSegmentLeavesItWholeInTheWindow) {
    testing::write_file(directory.path() / "LINE.BAS", "LINE ( 100 , 60 ) - ( 240 , 60 ), 13\r\n");
    // From (160, 100) to the segment's right end, (240, 60).
    std::string keys = "key --delay 20";
    for (int step = 0; step < 16; ++step) {
        keys += " Right";
    }
    for (int step = 0; step < 8; ++step) {
        keys += " Up";
    }
    EXPECT_EQ(
        drive("window_steps.sh", {"--scale", "2", "--square-pixels", "--plain-cursor", "LINE.BAS",
                                  "--", keys, "mousemove --window WINDOW 201 201 click 1"}),
        "Title: linesketch: LINE.BAS\n"
        "linesketch exited with 0\n");
    const auto window = read_ppm(directory.path() / "window.ppm");
    ASSERT_TRUE(window);
    TemporaryDirectory headless;
    fs::copy_file(directory.path() / "LINE.BAS", headless.path() / "LINE.BAS");
    testing::write_file(headless.path() / "keys.txt", "Left*12 Idle*3");
    const auto played =
        testing::run_process({LINESKETCH_BINARY, "--headless", "--keep-unsaved=no", "--keys",
                              "keys.txt", "--screenshot", "shot.png", "LINE.BAS"},
                             headless.path());
    ASSERT_EQ(played.status, 0) << played.err;
    const auto screen = testing::read_indexed_png(headless.path() / "shot.png");
    ASSERT_TRUE(screen);
    EXPECT_EQ(differences(*window, *screen), "");
}

}  // namespace
}  // namespace linesketch
