// Reads arbitrary bytes as a key script. Whatever the bytes are, the reader
// must not crash; it must play the same runs and find the same mistake
// whether the script comes whole or in pieces of any size; played a step at
// a time it must give each run's key as many times as the run says; checking
// must find what playing finds; a mistake must name a line that holds its
// token, in a message that shows no control byte; a script whose reading
// fails must never end as if it were whole; and the memory the reader holds
// must not grow with the script's length.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/headless/key_script.h"

namespace {

// Every allocation is counted, so that the memory the reader holds can be
// told: each block starts with its size. Every form of new and delete is
// replaced, so that none meets a block of another allocator.
constexpr std::size_t size_header = alignof(std::max_align_t);
std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void* counted_new(std::size_t size) noexcept {
    void* const block = std::malloc(size + size_header);
    if (block == nullptr) {
        return nullptr;
    }
    *static_cast<std::size_t*>(block) = size;
    const std::size_t live = live_bytes += size;
    std::size_t peak = peak_bytes.load();
    while (live > peak && !peak_bytes.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char*>(block) + size_header;
}

void counted_delete(void* pointer) noexcept {
    if (pointer != nullptr) {
        void* const block = static_cast<char*>(pointer) - size_header;
        live_bytes -= *static_cast<std::size_t*>(block);
        std::free(block);
    }
}

void* counted_new_or_throw(std::size_t size) {
    void* const pointer = counted_new(size);
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    return pointer;
}

}  // namespace

void* operator new(std::size_t size) {
    return counted_new_or_throw(size);
}
void* operator new[](std::size_t size) {
    return counted_new_or_throw(size);
}
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    return counted_new(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    return counted_new(size);
}
void operator delete(void* pointer) noexcept {
    counted_delete(pointer);
}
void operator delete[](void* pointer) noexcept {
    counted_delete(pointer);
}
void operator delete(void* pointer, std::size_t /*size*/) noexcept {
    counted_delete(pointer);
}
void operator delete[](void* pointer, std::size_t /*size*/) noexcept {
    counted_delete(pointer);
}
void operator delete(void* pointer, const std::nothrow_t& /*tag*/) noexcept {
    counted_delete(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t& /*tag*/) noexcept {
    counted_delete(pointer);
}

namespace {

using linesketch::KeyScriptReader;
using linesketch::ScriptError;
using linesketch::ScriptStep;
using linesketch::StepCode;
using linesketch::StepRun;

[[noreturn]] void broken(const char* rule) {
    std::fprintf(stderr, "broken: %s\n", rule);
    std::abort();
}

// The text, times times over, handed out at most piece bytes a read, as a
// pipe hands out what has been written so far.
class Pieces final : public std::streambuf {
  public:
    Pieces(std::string_view text, std::size_t piece, std::size_t times)
        : text_(text), piece_(piece), times_left_(text.empty() ? 0 : times) {}

  protected:
    std::streamsize xsgetn(char* out, std::streamsize wanted) override {
        if (times_left_ == 0 || wanted <= 0) {
            return 0;
        }
        const std::size_t given =
            std::min({static_cast<std::size_t>(wanted), piece_, text_.size() - at_});
        std::copy_n(text_.data() + at_, given, out);
        at_ += given;
        if (at_ == text_.size()) {
            at_ = 0;
            --times_left_;
        }
        return static_cast<std::streamsize>(given);
    }

  private:
    std::string_view text_;
    std::size_t piece_;
    std::size_t times_left_;
    std::size_t at_ = 0;
};

// The first given bytes of the text, in pieces, and then a read that fails
// as a disk or a pipe can.
class Failing final : public std::streambuf {
  public:
    Failing(std::string_view text, std::size_t given, std::size_t piece)
        : text_(text.substr(0, given)), piece_(piece) {}

  protected:
    std::streamsize xsgetn(char* out, std::streamsize wanted) override {
        if (at_ == text_.size()) {
            throw std::ios_base::failure("the read failed");
        }
        const std::size_t given =
            std::min({static_cast<std::size_t>(wanted), piece_, text_.size() - at_});
        std::copy_n(text_.data() + at_, given, out);
        at_ += given;
        return static_cast<std::streamsize>(given);
    }

  private:
    std::string_view text_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

// Counts may be huge: after this many runs the rest is read without playing.
constexpr std::size_t most_runs = 20000;

struct Played {
    std::vector<StepRun> runs;
    std::optional<ScriptError> error;
    friend bool operator==(const Played&, const Played&) = default;
};

Played play(KeyScriptReader& reader) {
    Played played;
    while (played.runs.size() < most_runs) {
        const std::optional<StepRun> run = reader.next_run();
        if (!run) {
            played.error = reader.error();
            return played;
        }
        played.runs.push_back(*run);
    }
    reader.skip_rest();
    played.error = reader.error();
    return played;
}

// The steps of the runs, one by one, as a host plays them: each run's key
// as many times as it says, as codes and as steps alike, to at most this
// many steps.
constexpr std::size_t most_steps = 100000;

bool steps_follow_runs(std::string_view text, const std::vector<StepRun>& runs) {
    std::istringstream input{std::string(text)};
    KeyScriptReader reader(input);
    std::size_t steps = 0;
    for (const StepRun& run : runs) {
        for (std::uint64_t i = 0; i < run.count; ++i) {
            if (++steps > most_steps) {
                return true;
            }
            // By code and by step in turn: either way the same key.
            std::optional<StepCode> code;
            if (steps % 2 == 0) {
                code = reader.next_code();
            } else if (const std::optional<ScriptStep> step = reader.next()) {
                code = linesketch::code_of(*step);
                if (linesketch::step_of(*code) != *step) {
                    return false;
                }
            }
            if (code != run.code) {
                return false;
            }
        }
    }
    return runs.size() == most_runs || !reader.next_code();
}

// What a mistake's message says: the source, its line and what is wrong,
// and the token with every byte that is no character shown as \xNN.
bool message_shown(const ScriptError& error) {
    const std::string message = error.message("keys.txt");
    const std::string place = "keys.txt:" + std::to_string(error.line) + ": " + error.problem;
    return message.starts_with(place) && std::none_of(message.begin(), message.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return byte < 32 || byte > 126;
           });
}

// The mistake's line is a line of the text, and its token, or the start of
// it that the message keeps, is written on it.
bool placed(const ScriptError& error, std::string_view text) {
    if (error.line < 1 || error.token.empty()) {
        return false;
    }
    std::size_t start = 0;
    for (int line = 1; line < error.line; ++line) {
        start = text.find('\n', start);
        if (start == std::string_view::npos) {
            return false;
        }
        ++start;
    }
    const std::string_view line = text.substr(start, text.find('\n', start) - start);
    std::string_view shown = error.token;
    if (shown.ends_with("...")) {
        shown.remove_suffix(3);
    }
    return line.find(shown) != std::string_view::npos;
}

// The most the reader may hold beyond its block, whatever it reads: a
// quoted token's 4096 steps, its text as written (twice that, with
// escapes) while its string grows, and a message that shows it.
constexpr std::size_t most_held = 48 * 1024;
// Long enough that a reader that kept what it had read would be caught.
constexpr std::size_t long_script = 2 * most_held;

// The most memory a reader holds while it reads and plays text times times
// over, beyond its block of block_size bytes.
std::size_t held_while_reading(std::string_view text, std::size_t piece, std::size_t block_size,
                               std::size_t times) {
    Pieces pieces(text, piece, times);
    std::istream input(&pieces);
    const std::size_t before = live_bytes.load();
    peak_bytes = before;
    {
        KeyScriptReader reader(input, block_size);
        for (std::size_t runs = 0; runs < most_runs && reader.next_run(); ++runs) {
        }
        reader.skip_rest();
    }
    return peak_bytes.load() - before - block_size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Small blocks and pieces, so that tokens fall across their ends.
    const std::size_t block_size = size > 0 ? 1 + data[size - 1] % 16 : 1;
    const std::size_t piece = size > 1 ? 1 + data[size - 2] % 16 : 1;

    std::istringstream whole_input(text);
    KeyScriptReader whole_reader(whole_input);
    const Played whole = play(whole_reader);
    Pieces pieces(text, piece, 1);
    std::istream pieces_input(&pieces);
    KeyScriptReader pieces_reader(pieces_input, block_size);
    if (whole != play(pieces_reader)) {
        broken("the script whole and in pieces play alike");
    }

    std::istringstream checked_input(text);
    if (linesketch::check_key_script(checked_input) != whole.error) {
        broken("checking finds what playing finds");
    }
    if (whole.error && !placed(*whole.error, text)) {
        broken("a mistake names the line that holds its token");
    }
    if (whole.error && !message_shown(*whole.error)) {
        broken("a mistake's message names its place and shows no control byte");
    }
    if (!steps_follow_runs(text, whole.runs)) {
        broken("played a step at a time, the script gives each run's key as often as it says");
    }
    if (size > 2 && data[size - 3] % 4 == 0) {
        Failing failing(text, data[size - 3] * size / 256, piece);
        std::istream failing_input(&failing);
        KeyScriptReader failing_reader(failing_input, block_size);
        const Played cut = play(failing_reader);
        if (!cut.error || !message_shown(*cut.error)) {
            broken("a script whose reading fails ends with a mistake, never as if whole");
        }
    }

    const std::size_t times = size > 0 ? long_script / size + 1 : 1;
    if (held_while_reading(text, piece, block_size, times) > most_held) {
        broken("the reader holds no more than its block and a token");
    }
    return 0;
}
