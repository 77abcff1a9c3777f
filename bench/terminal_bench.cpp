// What the terminal's renderers cost: the time and the bytes of a whole
// frame and of one cursor step, in each mode.
#include <benchmark/benchmark.h>

#include <string>

#include "hosts/terminal/terminal_renderer.h"
#include "platform/screen.h"

namespace linesketch {
namespace {

struct ModeCase {
    TerminalMode mode;
    TerminalFeatures features;
    TerminalSize size;
};

ModeCase mode_case(int which) {
    switch (which) {
        case 0:
            return {TerminalMode::kitty, {true, false, true}, {160, 50, 1280, 800}};
        case 1:
            return {TerminalMode::sixel, {false, true, true}, {160, 50, 1280, 800}};
        case 2:
            return {TerminalMode::full, {false, false, true}, {320, 100, 0, 0}};
        case 3:
            return {TerminalMode::half, {false, false, true}, {160, 50, 0, 0}};
        default:
            return {TerminalMode::compact, {false, false, true}, {80, 24, 0, 0}};
    }
}

// The start-up screen: grid, rulers, the status text and the cursor.
Screen start_screen() {
    Screen screen;
    for (int y = 5; y <= 195; y += 5) {
        for (int x = 5; x <= 315; x += 5) {
            screen.plot_point(static_cast<float>(x), static_cast<float>(y), 8);
        }
    }
    screen.plot_point(160, 100, 12);
    screen.locate(1, 1);
    screen.set_text_color(14);
    screen.write_text("X:  160   Y:  100     ", true);
    return screen;
}

void whole_frame(benchmark::State& loop) {
    const ModeCase test = mode_case(static_cast<int>(loop.range(0)));
    const Screen screen = start_screen();
    const auto renderer = make_terminal_renderer(test.mode, test.features, test.size);
    std::string out;
    for (auto _ : loop) {
        out.clear();
        renderer->redraw_all();
        renderer->render(screen, out);
        benchmark::DoNotOptimize(out.data());
    }
    loop.SetLabel(std::string(mode_name(test.mode)));
    loop.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(whole_frame)->DenseRange(0, 4);

void cursor_step(benchmark::State& loop) {
    const ModeCase test = mode_case(static_cast<int>(loop.range(0)));
    Screen screen = start_screen();
    const auto renderer = make_terminal_renderer(test.mode, test.features, test.size);
    std::string out;
    renderer->render(screen, out);
    float x = 160;
    for (auto _ : loop) {
        // The cursor leaves a grid dot behind and lights the next one.
        screen.plot_point(x, 100, 8);
        x = x >= 310 ? 10 : x + 5;
        screen.plot_point(x, 100, 12);
        out.clear();
        renderer->render(screen, out);
        benchmark::DoNotOptimize(out.data());
    }
    loop.SetLabel(std::string(mode_name(test.mode)));
    loop.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(cursor_step)->DenseRange(0, 4);

}  // namespace
}  // namespace linesketch

BENCHMARK_MAIN();
