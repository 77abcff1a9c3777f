// What one pass of the editor costs, and the commands that do more.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "editor/clear.h"
#include "editor/editor_state.h"
#include "editor/run_editor.h"
#include "hosts/headless/headless_host.h"
#include "os/disk_file_system.h"
#include "platform/platform.h"
#include "save/picture_file.h"

namespace linesketch {
namespace {

// Files nobody writes: the passes measured here never save.
class NoFiles final : public FileSystem {
  public:
    void open_output_file(std::string_view /*name*/) override {}
    void write_file_text(std::string_view /*text*/, bool /*end_line*/) override {}
    FileResult close_file() override { return {}; }
    bool file_open() const override { return false; }
};

// An editor after start-up whose keyboard gives the keys in turn, forever.
class Bench {
  public:
    explicit Bench(std::vector<ScriptStep> keys)
        : keys_(std::move(keys)),
          host_([this] { return std::optional<ScriptStep>(keys_[next_++ % keys_.size()]); }),
          platform_(host_, files_, errors_) {
        start_editor(state, platform_);
    }
    void pass() { run_pass(state, platform_); }
    Screen& screen() { return platform_.screen(); }

    EditorState state;

  private:
    std::vector<ScriptStep> keys_;
    std::size_t next_ = 0;
    HeadlessHost host_;
    NoFiles files_;
    std::ostringstream errors_;
    Platform platform_;
};

ScriptStep key(KeyText text) {
    return {ScriptStep::Kind::key, std::move(text)};
}

void pass_with_no_key(benchmark::State& loop) {
    Bench bench({{ScriptStep::Kind::idle, {}}});
    for (auto _ : loop) {
        bench.pass();
    }
}
BENCHMARK(pass_with_no_key);

void pass_with_an_arrow(benchmark::State& loop) {
    Bench bench({key(extended_key(scan_left)), key(extended_key(scan_right))});
    for (auto _ : loop) {
        bench.pass();
    }
}
BENCHMARK(pass_with_an_arrow);

void completing_space(benchmark::State& loop) {
    Bench bench({key(" ")});
    for (auto _ : loop) {
        // A start point is waiting at the far corner, so each space plots and
        // stores a long segment.
        bench.state.anchored = 1;
        bench.state.anchor_x = 315;
        bench.state.anchor_y = 5;
        if (bench.state.segments.segment_count >= segment_capacity) {
            bench.state.segments.segment_count = 0;
        }
        bench.pass();
    }
}
BENCHMARK(completing_space);

void clearing_the_picture(benchmark::State& loop) {
    Bench bench({{ScriptStep::Kind::idle, {}}});
    for (auto _ : loop) {
        clear_picture(bench.state, bench.screen());
    }
}
BENCHMARK(clearing_the_picture);

void saving_100_segments(benchmark::State& loop) {
    SegmentTable table;
    for (int i = 1; i <= segment_capacity; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        table.seg_x1[slot] = 5;
        table.seg_y1[slot] = static_cast<float>(i);
        table.seg_x2[slot] = 315;
        table.seg_y2[slot] = 195;
    }
    table.segment_count = segment_capacity;
    std::string directory = (std::filesystem::temp_directory_path() / "linesketch-bench-XXXXXX");
    ::mkdtemp(directory.data());
    const std::string path = directory + "/bench.bas";
    DiskFileSystem files;
    for (auto _ : loop) {
        if (!write_picture_file(files, path, table).ok) {
            loop.SkipWithError("the save failed");
            break;
        }
    }
    std::filesystem::remove_all(directory);
}
BENCHMARK(saving_100_segments)->Unit(benchmark::kMicrosecond);

void plot_line_across_the_screen(benchmark::State& loop) {
    Screen screen;
    int colour = 1;
    for (auto _ : loop) {
        screen.plot_line(0, 0, 319, 199, colour);
        colour ^= 3;  // a new colour each time, so that every pixel really changes
    }
}
BENCHMARK(plot_line_across_the_screen);

}  // namespace
}  // namespace linesketch

BENCHMARK_MAIN();
