// Random sessions through the editor on every core, each checked by the
// fuzzer's rules and played beside the model of the table, without the
// fuzzer's instrumentation: many more keys than a fuzzing run reaches.
//   soak [--keys N] [--seconds S] [--threads T] [--seed X]
//   soak --replay SEED [--write FILE]
// Ends with status 1 at the first broken rule, naming the session's seed and
// the command that plays that session again.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/key_fuzzer.h"

namespace linesketch {
namespace {

using testing::FuzzInput;
using testing::FuzzRun;
using testing::FuzzStep;
using testing::TableModel;

// The whole screen is read after every this many keys, as often as the
// fuzzer's longest input (4,096 bytes, 2,048 keys) has it read.
constexpr std::size_t screen_every = 2048;

// What a session plays, in groups; each session weighs them afresh, so that
// some draw a hundred segments and more, some undo and redo most of the
// time, some save or clear often, some type keys no command takes, some
// draw with the pointer.
enum Group : std::size_t {
    arrow,
    space,
    undo,
    redo,
    clear,
    save,
    enter,
    backspace,
    name_letter,
    any_character,
    any_extended,
    idle,
    pointer,
    break_key,
    escape,
    group_count
};

// Per thousand keys, before a session's own factors.
constexpr std::array<double, group_count> usual_weights = {
    450,  // arrow
    150,  // space
    40,   // undo
    20,   // redo
    5,    // clear
    5,    // save
    20,   // enter
    10,   // backspace
    40,   // name_letter
    20,   // any_character
    20,   // any_extended
    20,   // idle
    60,   // pointer
    0.1,  // break_key
    0.1,  // escape
};

constexpr std::size_t longest_session = 30000;

FuzzStep key(KeyText text) {
    return {FuzzStep::Kind::key, std::move(text), {}, false};
}

FuzzStep action(HostAction host_action) {
    return {FuzzStep::Kind::action, {}, host_action, false};
}

// A session's input, and the model that has been told it.
struct Session {
    FuzzInput input;
    TableModel model;
};

// One session from its seed alone, told to the model as it is made: so a
// seed is all it takes to play the session again. Some open a picture
// first; in some, keys come several at a poll. A session that its keys did
// not end closes an open prompt, saves once more and ends with Esc, so that
// the model's table is in a file and the end is checked.

Session make_session(std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::array<double, group_count> weights = usual_weights;
    // Every group but the arrows may be left out of a session.
    constexpr std::array<double, 4> factors = {0, 0.2, 1, 5};
    std::uniform_int_distribution<std::size_t> factor(0, factors.size() - 1);
    for (std::size_t group = space; group < group_count; ++group) {
        weights[group] *= factors[factor(random)];
    }
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    std::uniform_int_distribution<std::size_t> length(1, longest_session);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> printable(33, 126);
    std::uniform_int_distribution<int> column(0, 319);
    std::uniform_int_distribution<int> row(0, 199);
    std::uniform_int_distribution<int> anywhere(-32768, 32767);
    static const std::array<KeyText, 4> arrows = {extended_key(scan_left), extended_key(scan_right),
                                                  extended_key(scan_up), extended_key(scan_down)};
    // Of the pointer's actions, drags are the most.
    static constexpr std::array<HostAction::Kind, 6> pointer_kinds = {
        HostAction::Kind::press, HostAction::Kind::drag,    HostAction::Kind::drag,
        HostAction::Kind::drag,  HostAction::Kind::release, HostAction::Kind::mark};
    constexpr std::array<double, 3> together_shares = {0, 0.2, 0.6};
    Session session;
    FuzzInput& input = session.input;
    input.break_asks = byte(random) % 2 == 0;
    input.saves_fail = byte(random) % 16 == 0;
    if (byte(random) % 4 == 0) {
        input.opens_picture = true;
        input.picture_style = byte(random) % 2 == 0 ? 0 : static_cast<std::uint8_t>(byte(random));
        for (int i = std::uniform_int_distribution<int>(0, 100)(random); i > 0; --i) {
            auto point = [&] {
                return std::pair{static_cast<float>(5 * (1 + byte(random) % 63)),
                                 static_cast<float>(5 * (1 + byte(random) % 39))};
            };
            const auto [x1, y1] = point();
            const auto [x2, y2] = point();
            input.picture.push_back({x1, y1, x2, y2});
        }
    }
    session.model.start_with(input);
    // A keeper of unsaved drawings in one session in eight: telling it
    // writes the table out after every change, which costs as much as the
    // rest.
    input.keeper = byte(random) % 8 == 0;
    const double together = together_shares[static_cast<std::size_t>(byte(random)) % 3];
    std::bernoulli_distribution joins(together);
    const std::size_t keys = length(random);
    input.steps.reserve(keys + 6);
    // The steps of the poll being made, told to the model once it is whole.
    std::size_t poll_start = 0;
    auto end_poll = [&session, &poll_start] {
        const std::vector<FuzzStep>& steps = session.input.steps;
        session.model.press_together(
            std::span(steps.data() + poll_start, steps.size() - poll_start));
        poll_start = steps.size();
    };
    auto press = [&](FuzzStep step) {
        if (input.steps.size() > poll_start && !joins(random)) {
            end_poll();
        }
        step.with_previous = input.steps.size() > poll_start;
        input.steps.push_back(std::move(step));
    };
    while (input.steps.size() < keys && !session.model.ended) {
        switch (pick(random)) {
            case arrow:
                press(key(arrows[static_cast<std::size_t>(byte(random)) % arrows.size()]));
                break;
            case space:
                press(key(" "));
                break;
            case undo:
                press(action({HostAction::Kind::undo}));
                break;
            case redo:
                press(action({HostAction::Kind::redo}));
                break;
            case clear:
                press(key(byte(random) % 2 == 0 ? "C" : "c"));
                break;
            case save:
                press(key(byte(random) % 2 == 0 ? "S" : "s"));
                break;
            case enter:
                press(key("\r"));
                break;
            case backspace:
                press(key("\b"));
                break;
            case name_letter:
                press(key(char_key(static_cast<char>(printable(random)))));
                break;
            case any_character:
                press(key(char_key(static_cast<char>(byte(random)))));
                break;
            case any_extended:
                press(key(extended_key(static_cast<char>(byte(random)))));
                break;
            case idle:
                press({FuzzStep::Kind::idle, {}, {}, false});
                break;
            case pointer: {
                const bool on_picture = byte(random) % 32 != 0;
                press(action(
                    {pointer_kinds[static_cast<std::size_t>(byte(random)) % 6],
                     static_cast<std::int16_t>(on_picture ? column(random) : anywhere(random)),
                     static_cast<std::int16_t>(on_picture ? row(random) : anywhere(random))}));
                break;
            }
            case break_key:
                press({FuzzStep::Kind::break_key, {}, {}, false});
                break;
            default:
                press(key("\x1b"));
                break;
        }
    }
    end_poll();
    if (!session.model.ended) {
        std::vector<KeyText> last;
        if (session.model.in_prompt) {
            last = {"q", "\r"};
        }
        last.insert(last.end(), {"S", "z", "\r", "\x1b"});
        for (KeyText& text : last) {
            input.steps.push_back(key(std::move(text)));
            end_poll();
        }
    }
    return session;
}

// Plays a session and checks it: the fuzzer's rules, then the model.
struct Played {
    std::size_t keys = 0;
    std::string broken;
};

Played play(const Session& session) {
    const FuzzRun run = testing::play_checked(session.input, {screen_every, false});
    Played played{run.keys, run.violation};
    if (played.broken.empty()) {
        played.broken = testing::differences_from_model(run, session.model);
    }
    return played;
}

std::string hex(std::uint64_t value) {
    char text[19];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(value));
    return text;
}

// The program's own name, for the command that plays a session again.
const char* program = "soak";

// The session each thread is playing, for a crash to name.
thread_local std::uint64_t playing = 0;
thread_local bool is_playing = false;

void write_text(std::string_view text) {
    static_cast<void>(write(STDERR_FILENO, text.data(), text.size()));
}

void say_crash(int signal_number) {
    // Only calls that are safe in a signal handler: no allocation, no stdio.
    if (is_playing) {
        std::array<char, 18> seed{'0', 'x'};
        for (std::size_t i = 0; i < 16; ++i) {
            seed[2 + i] = "0123456789abcdef"[(playing >> (60 - 4 * i)) & 0xF];
        }
        const std::string_view seed_text(seed.data(), seed.size());
        write_text("soak: crashed in session ");
        write_text(seed_text);
        write_text("\nsoak: play it again: ");
        write_text(program);
        write_text(" --replay ");
        write_text(seed_text);
        write_text("\n");
    }
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void say_crashes() {
    for (const int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        signal(signal_number, say_crash);
    }
}

struct Options {
    std::uint64_t keys = 10'000'000'000;
    double seconds = 900;
    unsigned threads = 0;
    std::uint64_t seed = 0;
    bool seeded = false;
    bool replay = false;
    std::uint64_t replay_seed = 0;
    std::string write;
};

bool read_number(const char* text, std::uint64_t& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 0);
    return errno == 0 && end != text && *end == '\0' && text[0] != '-';
}

int usage() {
    std::fprintf(stderr,
                 "usage: %s [--keys N] [--seconds S] [--threads T] [--seed X]\n"
                 "       %s --replay SEED [--write FILE]\n",
                 program, program);
    return 2;
}

// Plays one session again and says what it broke; --write keeps its keys
// as the editor fuzzer's input bytes, which the fuzzer (built with the
// sanitizers) plays as: editor_fuzzer FILE.
int replay(const Options& options) {
    const Session session = make_session(options.replay_seed);
    if (!options.write.empty()) {
        const std::vector<std::uint8_t> bytes = testing::bytes_from_input(session.input);
        std::ofstream out(options.write, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "soak: cannot write %s\n", options.write.c_str());
            return 2;
        }
    }
    is_playing = true;
    playing = options.replay_seed;
    const Played played = play(session);
    is_playing = false;
    std::printf("soak: session %s: %zu keys\n", hex(options.replay_seed).c_str(), played.keys);
    if (!played.broken.empty()) {
        std::printf("soak: broken rule: %s\n", played.broken.c_str());
        return 1;
    }
    std::printf("soak: every rule held\n");
    return 0;
}

// What the threads share.
struct Shared {
    std::atomic<std::uint64_t> keys{0};
    std::atomic<std::uint64_t> sessions{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable woken;
    std::string broken;  // the first broken rule, under the mutex
    std::uint64_t broken_seed = 0;
};

void soak_thread(Shared& shared, std::uint64_t thread_seed, std::uint64_t key_target) {
    std::mt19937_64 seeds(thread_seed);
    while (!shared.stop.load(std::memory_order_relaxed)) {
        const std::uint64_t seed = seeds();
        playing = seed;
        is_playing = true;
        const Played played = play(make_session(seed));
        is_playing = false;
        const std::uint64_t keys =
            shared.keys.fetch_add(played.keys, std::memory_order_relaxed) + played.keys;
        shared.sessions.fetch_add(1, std::memory_order_relaxed);
        const bool broken = !played.broken.empty();
        if (broken || keys >= key_target) {
            const std::lock_guard lock(shared.mutex);
            if (broken && shared.broken.empty()) {
                shared.broken = played.broken;
                shared.broken_seed = seed;
            }
            shared.stop = true;
            shared.woken.notify_all();
        }
    }
}

int soak(const Options& options) {
    const unsigned threads =
        options.threads != 0 ? options.threads : std::max(1U, std::thread::hardware_concurrency());
    const std::uint64_t seed = options.seeded ? options.seed : std::random_device()();
    std::printf("soak: up to %llu keys or %.0f s on %u threads, seed %s\n",
                static_cast<unsigned long long>(options.keys), options.seconds, threads,
                hex(seed).c_str());
    std::fflush(stdout);
    Shared shared;
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < threads; ++i) {
        workers.emplace_back(soak_thread, std::ref(shared), seed + i, options.keys);
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto limit = start + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(options.seconds));
    auto say = [&](const char* what) {
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        const auto keys = static_cast<double>(shared.keys.load());
        std::printf(
            "soak: %s%.0f keys in %.1f s, %llu sessions: %.2f M keys a second, %.2f M a "
            "thread\n",
            what, keys, took, static_cast<unsigned long long>(shared.sessions.load()),
            keys / took / 1e6, keys / took / 1e6 / threads);
        std::fflush(stdout);
    };
    {
        std::unique_lock lock(shared.mutex);
        Clock::time_point next_say = start + std::chrono::seconds(10);
        while (!shared.stop) {
            const Clock::time_point wake = std::min(next_say, limit);
            shared.woken.wait_until(lock, wake, [&] { return shared.stop.load(); });
            if (shared.stop) {
                break;
            }
            if (Clock::now() >= limit) {
                shared.stop = true;
                break;
            }
            if (Clock::now() >= next_say) {
                lock.unlock();
                say("");
                lock.lock();
                next_say += std::chrono::seconds(10);
            }
        }
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    if (!shared.broken.empty()) {
        say("stopped at a broken rule: ");
        std::fprintf(stderr,
                     "soak: broken rule in session %s: %s\n"
                     "soak: play it again: %s --replay %s\n",
                     hex(shared.broken_seed).c_str(), shared.broken.c_str(), program,
                     hex(shared.broken_seed).c_str());
        return 1;
    }
    say(shared.keys.load() >= options.keys ? "every rule held: " : "time up, every rule held: ");
    return 0;
}

}  // namespace
}  // namespace linesketch

int main(int argc, char** argv) {
    using linesketch::Options;
    linesketch::program = argv[0];
    linesketch::say_crashes();
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (i + 1 >= argc) {
            return linesketch::usage();
        }
        const char* value = argv[++i];
        std::uint64_t number = 0;
        if (option == "--write") {
            options.write = value;
            continue;
        }
        if (option == "--seconds") {
            char* end = nullptr;
            options.seconds = std::strtod(value, &end);
            if (end == value || *end != '\0' || !(options.seconds > 0)) {
                return linesketch::usage();
            }
            continue;
        }
        if (!linesketch::read_number(value, number)) {
            return linesketch::usage();
        }
        if (option == "--keys") {
            options.keys = number;
        } else if (option == "--threads" && number <= 4096) {
            options.threads = static_cast<unsigned>(number);
        } else if (option == "--seed") {
            options.seed = number;
            options.seeded = true;
        } else if (option == "--replay") {
            options.replay = true;
            options.replay_seed = number;
        } else {
            return linesketch::usage();
        }
    }
    if (!options.write.empty() && !options.replay) {
        return linesketch::usage();
    }
    return options.replay ? linesketch::replay(options) : linesketch::soak(options);
}
