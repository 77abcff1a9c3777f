#include "hosts/terminal/terminal_probe.h"

#include "hosts/terminal/csi_parameters.h"
#include "hosts/terminal/terminal_sequences.h"

namespace linesketch {
namespace {

// The answers that are control sequences (ESC [ ... final), read into the
// answers one by one; a sequence cut short is left for a later read.
void read_csi_answer(const CsiParameters& p, char final_byte, ProbeAnswers& answers) {
    switch (final_byte) {
        case 't':  // the cell's size: 6 ; height ; width
            if (p.plain() && p.count == 3 && p[0] == 6 && p[1] > 0 && p[2] > 0 &&
                answers.cell_width == 0) {
                answers.cell_height = p[1];
                answers.cell_width = p[2];
            }
            return;
        case 'y':  // SGR-Pixels: ? 1016 ; 1 (set) or 2 (reset) $; 0 or 4 say never
            if (p.marker == '?' && p.intermediates == "$" && p.count == 2 && p[0] == 1016 &&
                (p[1] == 1 || p[1] == 2)) {
                answers.sgr_pixels = true;
            }
            return;
        case 'S':  // the largest sixel image: ? 2 ; 0 (success) ; width ; height
            if (p.marker == '?' && p.intermediates.empty() && p.count == 4 && p[0] == 2 &&
                p[1] == 0 && p[2] > 0 && p[3] > 0) {
                answers.sixel_most_width = p[2];
                answers.sixel_most_height = p[3];
            }
            return;
        case 'c':  // the primary device attributes: ? n ; n ; ... c
            if (p.marker == '?' && p.intermediates.empty() && !answers.complete) {
                answers.complete = true;
                for (std::size_t i = 0; i < p.count; ++i) {
                    answers.sixel = answers.sixel || (p[i] == 4 && p.subs[i] < 0);
                }
            }
            return;
        default:
            return;
    }
}

}  // namespace

std::string_view probe_queries() {
    return sequences::probes;
}

ProbeAnswers parse_probe_answers(std::string_view bytes) {
    ProbeAnswers answers;
    // The kitty reply: ESC _ G i=31 ; OK ESC \ (or an error text instead of OK).
    const std::size_t kitty = bytes.find(sequences::kitty_reply);
    if (kitty != std::string_view::npos) {
        const std::size_t text = kitty + sequences::kitty_reply.size();
        const std::size_t end = bytes.find("\x1b\\", text);
        answers.kitty_graphics =
            end != std::string_view::npos && bytes.substr(text, end - text) == "OK";
    }
    for (std::size_t start = bytes.find("\x1b["); start != std::string_view::npos;
         start = bytes.find("\x1b[", start + 2)) {
        std::size_t end = start + 2;
        while (end < bytes.size() &&
               is_csi_parameter_byte(static_cast<unsigned char>(bytes[end]))) {
            ++end;
        }
        if (end >= bytes.size() || !is_csi_final_byte(static_cast<unsigned char>(bytes[end]))) {
            continue;
        }
        if (const auto parameters =
                parse_csi_parameters(bytes.substr(start + 2, end - start - 2))) {
            read_csi_answer(*parameters, bytes[end], answers);
        }
    }
    return answers;
}

}  // namespace linesketch
