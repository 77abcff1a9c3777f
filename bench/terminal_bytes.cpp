// The bytes each terminal renderer sends for a cursor step: the editor
// itself runs, as in the terminal, on a host that renders every screen it is
// shown; 200 random arrow keys from a fixed seed, each step counting every
// byte rendered from its key to the next (the cursor, the dot it leaves and
// the status line that follows it). One table: mean, median and largest
// step for each renderer, its goal and whether it is met, and the figures
// before kitty images went compressed, which this same program measured on
// the renderers of that time. Exits with 1 where a goal is not met.
//   terminal_bytes [--markdown]
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "editor/editor_state.h"
#include "editor/host_actions.h"
#include "editor/run_editor.h"
#include "hosts/terminal/terminal_renderer.h"
#include "platform/file_system.h"
#include "platform/host.h"
#include "platform/platform.h"

namespace linesketch {
namespace {

constexpr int steps = 200;

// No file is ever written: the steps never save.
class NoFiles final : public BufferedFileSystem {
  protected:
    FileResult store(const std::string& /*name*/, std::string_view /*text*/) override {
        return {false, "no files here"};
    }
};

// Renders each new screen and counts its bytes against the step whose key
// came last; presses the next key once the editor has taken the last one.
class CountingHost final : public Host {
  public:
    CountingHost(std::unique_ptr<TerminalRenderer> renderer, unsigned seed)
        : renderer_(std::move(renderer)), random_(seed) {}

    PumpResult pump(const Screen& screen, Keyboard& keyboard) override {
        if (!drawn_ || screen.revision() != shown_) {
            out_.clear();
            renderer_->render(screen, out_);
            shown_ = screen.revision();
            if (drawn_ && !bytes_.empty()) {
                bytes_.back() += out_.size();
            }
            drawn_ = true;
        }
        if (keyboard.has_keys()) {
            return PumpResult::keep_running;
        }
        if (bytes_.size() == steps) {
            return PumpResult::quit;
        }
        static constexpr char arrows[] = {scan_up, scan_down, scan_left, scan_right};
        keyboard.press_key(extended_key(arrows[random_() % 4]));
        bytes_.push_back(0);
        return PumpResult::keep_running;
    }
    void wait_for_key(const Screen& /*screen*/, Keyboard& /*keyboard*/) override {}
    bool can_ask_for_key() const override { return false; }
    void restore_display() override {}

    const std::vector<std::size_t>& bytes() const { return bytes_; }

  private:
    std::unique_ptr<TerminalRenderer> renderer_;
    std::minstd_rand random_;
    std::string out_;
    std::uint64_t shown_ = 0;
    bool drawn_ = false;
    std::vector<std::size_t> bytes_;
};

std::vector<std::size_t> step_bytes(TerminalMode mode, const TerminalFeatures& features,
                                    const TerminalSize& size) {
    CountingHost host(make_terminal_renderer(mode, features, size), 1);
    NoFiles files;
    std::ostringstream errors;
    Platform platform(host, files, errors);
    EditorState state;
    HostActionState actions;
    try {
        start_editor(state, platform);
        for (;;) {
            run_step(actions, state, platform);
        }
    } catch (const ProgramExit&) {
    }
    return host.bytes();
}

// What a renderer's steps are held to.
enum class Goal {
    mean_600,          // a mean of at most 600 bytes
    mean_of_sixel,     // a mean no larger than sixel's without the pixel size
    median_as_before,  // a median no larger than before
};

struct Row {
    const char* name;
    TerminalMode mode;
    TerminalFeatures features;
    TerminalSize size;
    Goal goal;
    // Mean, median and largest, measured by this program on the renderers
    // before kitty images went compressed (commit 6f2fa82).
    std::size_t before_mean;
    std::size_t before_median;
    std::size_t before_max;
};

struct Figures {
    std::size_t mean = 0;
    std::size_t median = 0;
    std::size_t largest = 0;
};

Figures figures(std::vector<std::size_t> bytes) {
    Figures f;
    if (bytes.empty()) {
        return f;
    }
    std::size_t total = 0;
    for (const std::size_t b : bytes) {
        total += b;
    }
    std::sort(bytes.begin(), bytes.end());
    f.mean = (total + bytes.size() / 2) / bytes.size();
    f.median = bytes[bytes.size() / 2];
    f.largest = bytes.back();
    return f;
}

}  // namespace
}  // namespace linesketch

int main(int argc, char** argv) {
    using namespace linesketch;
    const bool markdown = argc > 1 && std::strcmp(argv[1], "--markdown") == 0;
    constexpr TerminalFeatures kitty{true, false, true};
    constexpr TerminalFeatures sixel{false, true, true};
    constexpr TerminalFeatures text{false, false, true};
    // 160 x 50 cells of 8 x 16 pixels: kitty at scale 4, sixel at scale 3.
    constexpr TerminalSize pixels{160, 50, 1280, 800};
    constexpr TerminalSize no_pixels{160, 50, 0, 0};
    const Row rows[] = {
        {"kitty, pixel size told", TerminalMode::kitty, kitty, pixels, Goal::mean_600, 26152, 6133,
         172662},
        {"kitty, no pixel size", TerminalMode::kitty, kitty, no_pixels, Goal::mean_of_sixel, 256878,
         256879, 256879},
        {"sixel, pixel size told", TerminalMode::sixel, sixel, pixels, Goal::median_as_before, 301,
         266, 885},
        {"sixel, no pixel size", TerminalMode::sixel, sixel, no_pixels, Goal::median_as_before,
         9079, 9081, 9088},
        {"full, 320 x 100",
         TerminalMode::full,
         text,
         {320, 100, 0, 0},
         Goal::median_as_before,
         317,
         221,
         651},
        {"half, 160 x 50",
         TerminalMode::half,
         text,
         {160, 50, 0, 0},
         Goal::median_as_before,
         106,
         108,
         122},
        {"compact, 80 x 24",
         TerminalMode::compact,
         text,
         {80, 24, 0, 0},
         Goal::median_as_before,
         84,
         81,
         119},
    };
    std::vector<Figures> measured;
    for (const Row& row : rows) {
        const std::vector<std::size_t> bytes = step_bytes(row.mode, row.features, row.size);
        if (bytes.size() != steps) {
            std::fprintf(stderr, "terminal_bytes: %zu steps for %s\n", bytes.size(), row.name);
            return 1;
        }
        measured.push_back(figures(bytes));
    }
    const Figures& sixel_no_pixels = measured[3];
    if (markdown) {
        std::printf(
            "| renderer | mean | median | max | goal | before: mean | median | max |\n"
            "| --- | ---: | ---: | ---: | --- | ---: | ---: | ---: |\n");
    } else {
        std::printf("%-24s %7s %7s %7s  %-36s %7s %7s %7s\n", "bytes per cursor step", "mean",
                    "median", "max", "goal", "before", "median", "max");
    }
    bool all_met = true;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        const Figures& f = measured[i];
        std::string goal;
        bool met = false;
        switch (row.goal) {
            case Goal::mean_600:
                goal = "mean <= 600";
                met = f.mean <= 600;
                break;
            case Goal::mean_of_sixel:
                goal = "mean <= sixel's, no pixel size";
                met = f.mean <= sixel_no_pixels.mean;
                break;
            case Goal::median_as_before:
                goal = "median <= before";
                met = f.median <= row.before_median;
                break;
        }
        goal += met ? ": met" : ": NOT MET";
        all_met = all_met && met;
        if (markdown) {
            std::printf("| %s | %zu | %zu | %zu | %s | %zu | %zu | %zu |\n", row.name, f.mean,
                        f.median, f.largest, goal.c_str(), row.before_mean, row.before_median,
                        row.before_max);
        } else {
            std::printf("%-24s %7zu %7zu %7zu  %-36s %7zu %7zu %7zu\n", row.name, f.mean, f.median,
                        f.largest, goal.c_str(), row.before_mean, row.before_median,
                        row.before_max);
        }
    }
    return all_met ? 0 : 1;
}
