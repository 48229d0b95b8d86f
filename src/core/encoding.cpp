/*
 * Converts between bytes and their text forms: base64, hexadecimal and percent escapes. Encoding
 * to base64 is left to OpenSSL, while decoding is done here with a table built from the alphabet
 * at compile time, and malformed text is refused with an error that names the length or the
 * offset. Percent decoding has no error and copies what it cannot decode.
 */
#include "core/encoding.hpp"

#include <array>

#include <fmt/format.h>
#include <openssl/evp.h>

namespace kestrune {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> make_decode_table() {
    std::array<int, 256> table{};
    // -1 marks a byte outside the alphabet; 0 could not, since it is the value of "A". "=" stays
    // -1 too, so the decoder must test for it before the lookup.
    table.fill(-1);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
    return table;
}

constexpr auto kDecode = make_decode_table();

std::string hex(std::span<const std::uint8_t> bytes, const char* digits) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // High half first, so 0x4D gives "4d" or "4D"; `digits` must hold 16 characters.
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0x0F]);
    }
    return out;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    // Four symbols for each started group of three bytes, so 4 bytes need 8. OpenSSL also writes a
    // NUL after them, which lands on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

Result<Bytes> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0)
        return fail(fmt::format("invalid length {} (not a multiple of 4)", text.size()));
    std::size_t padding = 0;
    // A text that is not empty has at least four characters after the length check, so reading the
    // second last is in range.
    if (!text.empty() && text.back() == '=') padding = (text[text.size() - 2] == '=') ? 2 : 1;

    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t block = 0; block < text.size(); block += 4) {
        std::uint32_t acc = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            std::size_t pos = block + k;
            unsigned char c = static_cast<unsigned char>(text[pos]);
            if (c == '=') {
                // Only the last `padding` places may hold "=": in "A===" the padding counts as 2,
                // so the one at offset 1 is refused.
                if (pos < text.size() - padding)
                    return fail(fmt::format("invalid padding at offset {}", pos));
                acc <<= 6;
                continue;
            }
            int value = kDecode[c];
            if (value < 0)
                return fail(fmt::format("invalid symbol {} at offset {}", static_cast<int>(c), pos));
            acc = (acc << 6) | static_cast<std::uint32_t>(value);
        }
        // Each block gathers 24 bits. "TQ==" gives 0x4D0000, of which one byte, 0x4D, is kept;
        // "TR==" gives 0x4D1000, whose low 16 bits are not zero, so it is refused.
        bool last = block + 4 == text.size();
        std::size_t produced = last ? 3 - padding : 3;
        // Canonical form: the bits under the padding must be zero.
        if (last && padding > 0 && (acc & ((1u << (8 * padding)) - 1)) != 0)
            return fail(fmt::format("invalid last symbol at offset {}", text.size() - padding - 1));
        for (std::size_t k = 0; k < produced; ++k)
            out.push_back(static_cast<std::uint8_t>(acc >> (16 - 8 * k)));
    }
    return out;
}

int hex_digit_value(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
    return -1;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so "%4" at the end is copied as it is. Decoded
        // output is not scanned again: "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_digit_value(static_cast<unsigned char>(text[i + 1]));
            const int low = hex_digit_value(static_cast<unsigned char>(text[i + 2]));
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string hex_lower(std::span<const std::uint8_t> bytes) { return hex(bytes, "0123456789abcdef"); }
std::string hex_upper(std::span<const std::uint8_t> bytes) { return hex(bytes, "0123456789ABCDEF"); }

}  // namespace kestrune
