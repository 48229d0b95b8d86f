/*
 * Copies text byte by byte, putting a visible escape in place of each C0, DEL or two-byte C1
 * control and leaving other bytes as they are, so the rest of UTF-8 passes through.
 */
#include "remote/printable.hpp"

#include <fmt/format.h>

namespace kestrune::remote {

std::string escape_control_characters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        unsigned code = byte;
        std::size_t length = 1;
        // C1 controls are U+0080 to U+009F: 0xC2 0x80 to 0xC2 0x9F in UTF-8.
        if (byte == 0xC2 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                code = next;
                length = 2;
            }
        }
        bool control = code < 0x20 || code == 0x7F || (length == 2);
        if (!control) {
            out.push_back(text[i]);
            continue;
        }
        if (code == '\n') out += "\\n";
        else if (code == '\r') out += "\\r";
        else if (code == '\t') out += "\\t";
        else out += fmt::format("\\u{{{:x}}}", code);
        i += length - 1;
    }
    return out;
}

}  // namespace kestrune::remote
