#pragma once

#include <array>
#include <string_view>

#include "platform/key_text.h"

namespace linesketch::testing {

// The PC keyboard's keys without a character code that every host reads,
// by name, with the scan code that follows NUL in their key text. Written
// out here as the keyboard gives them, so that each host's translator is
// held to the keyboard and not to its own constants.
struct PcKey {
    std::string_view name;
    unsigned char scan_code;
};

inline constexpr std::array<PcKey, 22> pc_keys = {{
    {"Home", 0x47}, {"Up", 0x48},   {"PgUp", 0x49}, {"Left", 0x4B}, {"Right", 0x4D}, {"End", 0x4F},
    {"Down", 0x50}, {"PgDn", 0x51}, {"Ins", 0x52},  {"Del", 0x53},  {"F1", 0x3B},    {"F2", 0x3C},
    {"F3", 0x3D},   {"F4", 0x3E},   {"F5", 0x3F},   {"F6", 0x40},   {"F7", 0x41},    {"F8", 0x42},
    {"F9", 0x43},   {"F10", 0x44},  {"F11", 0x85},  {"F12", 0x86},
}};

inline KeyText pc_key_text(const PcKey& key) {
    return extended_key(static_cast<char>(key.scan_code));
}

}  // namespace linesketch::testing
