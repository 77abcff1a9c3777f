#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace linesketch {

// What lies between a control sequence's introducer (ESC [) and its final
// byte, as keys and the terminal's answers write it: perhaps a private
// marker, then numbers separated by ';', each perhaps followed by
// sub-parameters after ':', then perhaps intermediate bytes.
struct CsiParameters {
    static constexpr std::size_t most_fields = 16;
    static constexpr int largest_number = 99999;

    char marker = 0;                         // '<', '=', '>' or '?'; 0 where there is none
    std::string_view intermediates;          // bytes 0x20 to 0x2F after the numbers
    std::size_t count = 1;                   // fields: an empty sequence has one, 0
    std::array<int, most_fields> numbers{};  // each field's number, 0 where empty
    // Each field's first sub-parameter (after its first ':'), -1 where none.
    std::array<int, most_fields> subs = filled(-1);

    // The field's number, 0 past the last field, as an omitted one is.
    int operator[](std::size_t field) const { return field < count ? numbers[field] : 0; }
    bool plain() const { return marker == 0 && intermediates.empty(); }

  private:
    static constexpr std::array<int, most_fields> filled(int value) {
        std::array<int, most_fields> all{};
        all.fill(value);
        return all;
    }
};

// The parameters read from their bytes; nothing where a byte is out of its
// place, a number is larger than largest_number or there are more than
// most_fields fields: no key sends such a sequence, and no answer the
// program waits for.
std::optional<CsiParameters> parse_csi_parameters(std::string_view bytes);

// Bytes a control sequence holds before its final byte, and its final byte.
constexpr bool is_csi_parameter_byte(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x3F;
}
constexpr bool is_csi_final_byte(unsigned char byte) {
    return byte >= 0x40 && byte <= 0x7E;
}

}  // namespace linesketch
