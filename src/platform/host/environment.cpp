/*
 * Reads a variable with getenv and converts it piece by piece, so that one bad byte does not
 * affect the valid text around it.
 */
#include "platform/environment.hpp"

#include <cstdlib>

#include "core/utf16.hpp"

namespace kestrune::platform {

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0.
std::size_t valid_sequence_at(std::string_view text, std::size_t i) {
    // The lead byte only proposes a length. A byte from 0x80 to 0xBF cannot start a sequence, and
    // one cut off by the end of the text is refused before substr could shorten it.
    std::size_t length = 1;
    auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
    else if (lead >= 0x80) return 0;
    if (i + length > text.size()) return 0;
    std::string_view sequence = text.substr(i, length);
    // The sequence counts as valid only if sanitize_utf8 gives it back unchanged.
    return sanitize_utf8(sequence) == sequence ? length : 0;
}

}  // namespace

std::optional<std::u16string> environment_variable(std::u16string_view name) {
    auto utf8_name = utf16_to_utf8_lossy(name);
    const char* value = std::getenv(utf8_name.c_str());
    if (!value) return std::nullopt;
    std::string_view text(value);
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        if (std::size_t length = valid_sequence_at(text, i)) {
            out += utf8_to_utf16(text.substr(i, length));
            i += length;
        } else {
            // Consumes a single byte, so decoding resumes at the very next one: byte 0xFF becomes
            // U+DCFF.
            out.push_back(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(text[i])));
            ++i;
        }
    }
    return out;
}

}  // namespace kestrune::platform
