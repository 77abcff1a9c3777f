#include "hosts/terminal/csi_parameters.h"

namespace linesketch {
namespace {

// Digits only, as the caller split them out: empty is 0.
bool read_number(std::string_view digits, int& number) {
    number = 0;
    for (const char c : digits) {
        number = number * 10 + (c - '0');
        if (number > CsiParameters::largest_number) {
            return false;
        }
    }
    return true;
}

// Cuts text at the first separator: what came before it, and text left
// after it (empty once none is left).
std::string_view cut(std::string_view& text, char separator, bool& more) {
    const std::size_t at = text.find(separator);
    const std::string_view before = text.substr(0, at);
    more = at != std::string_view::npos;
    text.remove_prefix(more ? at + 1 : text.size());
    return before;
}

}  // namespace

std::optional<CsiParameters> parse_csi_parameters(std::string_view bytes) {
    CsiParameters parameters;
    if (!bytes.empty() && bytes.front() >= '<' && bytes.front() <= '?') {
        parameters.marker = bytes.front();
        bytes.remove_prefix(1);
    }
    const std::size_t end = bytes.find_first_not_of("0123456789;:");
    if (end != std::string_view::npos) {
        parameters.intermediates = bytes.substr(end);
        for (const char c : parameters.intermediates) {
            if (c < 0x20 || c > 0x2F) {
                return std::nullopt;
            }
        }
        bytes = bytes.substr(0, end);
    }
    parameters.count = 0;
    for (bool more_fields = true; more_fields;) {
        if (parameters.count == CsiParameters::most_fields) {
            return std::nullopt;
        }
        const std::size_t field = parameters.count++;
        std::string_view text = cut(bytes, ';', more_fields);
        bool more_subs = false;
        if (!read_number(cut(text, ':', more_subs), parameters.numbers[field])) {
            return std::nullopt;
        }
        // Every sub-parameter is read for its bounds; the first is kept.
        for (bool first = true; more_subs; first = false) {
            int sub = 0;
            if (!read_number(cut(text, ':', more_subs), sub)) {
                return std::nullopt;
            }
            if (first) {
                parameters.subs[field] = sub;
            }
        }
    }
    return parameters;
}

}  // namespace linesketch
