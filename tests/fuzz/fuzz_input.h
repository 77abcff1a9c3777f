#pragma once

// What the fuzzers share: the input read as a row of choices, and the way a
// broken rule ends the run.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace linesketch::fuzzing {

[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "broken rule: %s\n", what.c_str());
    std::abort();
}

// The fuzz input read as choices; past its end every choice is 0.
class Choices {
  public:
    Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool done() const { return at_ >= size_; }
    unsigned byte() { return at_ < size_ ? data_[at_++] : 0; }
    // 0 to count - 1, for a count of at most 256.
    unsigned below(unsigned count) { return byte() % count; }
    // 0 to most, from two bytes.
    unsigned upto(unsigned most) { return (byte() << 8 | byte()) % (most + 1); }
    // Any value of four bytes, as a signed number.
    std::int32_t any_int() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value = value << 8 | byte();
        }
        return static_cast<std::int32_t>(value);
    }
    bool flip() { return (byte() & 1) != 0; }
    // A string of up to most bytes: a length, then the bytes.
    std::string text(unsigned most) {
        std::string out(below(most + 1), '\0');
        for (char& c : out) {
            c = static_cast<char>(byte());
        }
        return out;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace linesketch::fuzzing
