/*
 * Converts text between UTF-8, UTF-16 code units and little-endian UTF-16 bytes. Everything that
 * reads UTF-8 steps through it with decode_utf8_at, which reports a bad sequence and how far to
 * skip, and the caller puts U+FFFD in its place. In the other direction utf16_to_utf8 joins
 * surrogate pairs and writes code points through append_utf8; the byte and lossy variants are thin
 * layers over it. Only malformed UTF-16 can produce an error, and only where the caller's policy
 * or an odd byte count calls for one.
 */
#include "core/utf16.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace kestrune {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Decodes one UTF-8 sequence at text[i]. Returns the code point and the
// bytes consumed; an invalid sequence gives kInvalid and the length of its
// maximal valid prefix (at least 1), so that each bad subpart becomes one
// U+FFFD, as the Unicode standard recommends.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Requires i < text.size(). The length returned is at least 1, so callers that advance by it
// always make progress.
std::pair<char32_t, std::size_t> decode_utf8_at(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) return {lead, 1};
    std::size_t length;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // Leads C0 and C1 could only begin overlong forms of ASCII, so they fall through to the
    // invalid case, as do stray continuation bytes and leads above F4.
    if (lead >= 0xC2 && lead <= 0xDF) { length = 2; cp = lead & 0x1F; }
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3; cp = lead & 0x0F;
        // The narrowed second byte rejects overlong forms after E0 and F0, surrogates (U+D800 to
        // U+DFFF) after ED, and code points above U+10FFFF after F4.
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4; cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return {kInvalid, 1};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= text.size()) return {kInvalid, k};
        unsigned char b = byte(i + k);
        bool ok = (k == 1) ? (b >= lo && b <= hi) : ((b & 0xC0) == 0x80);
        // The offending byte is not consumed, since it may start a valid sequence: E2 82 41 gives
        // an invalid result of length 2, and 41 is then decoded as "A".
        if (!ok) return {kInvalid, k};
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, length};
}

}  // namespace

// Does not check cp: a surrogate or a value above U+10FFFF would be written as malformed UTF-8, so
// callers replace those first. U+20AC takes the three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

Result<std::string> utf16_to_utf8(std::span<const char16_t> units, LoneSurrogate policy) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        // Rendered documents are mostly ASCII: a run of it is narrowed in one go.
        std::size_t run_end = i;
        while (run_end < units.size() && units[run_end] < 0x80) ++run_end;
        if (run_end > i) {
            const std::size_t at = out.size();
            out.resize(at + (run_end - i));
            std::transform(units.begin() + i, units.begin() + run_end, out.begin() + at,
                           [](char16_t unit) { return static_cast<char>(unit); });
            // The loop's ++i then lands on run_end, the first unit that is not ASCII.
            i = run_end - 1;
            continue;
        }
        char16_t u = units[i];
        if (is_high(u) && i + 1 < units.size() && is_low(units[i + 1])) {
            // Each surrogate carries ten bits of the code point less 0x10000: D83D DE00 gives
            // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
            append_utf8(out, cp);
            ++i;
        } else if (is_high(u) || is_low(u)) {
            // Only this unit is handled, so whatever follows an unpaired high surrogate is decoded
            // on its own. The index counts code units, not bytes.
            if (policy == LoneSurrogate::Fail)
                return fail(fmt::format("invalid utf-16: lone surrogate found at index {}", i));
            append_utf8(out, kReplacement);
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

std::u16string utf16le_units(std::span<const std::uint8_t> bytes) {
    std::u16string units(bytes.size() / 2, u'\0');
    // Combining the bytes arithmetically gives the same result on any host byte order: AC 20
    // becomes 0x20AC.
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return units;
}

std::string utf16_to_utf8_lossy(std::span<const char16_t> units) {
    return *utf16_to_utf8(units, LoneSurrogate::Replace);  // replacing never fails
}

Result<std::string> utf16le_bytes_to_utf8(std::span<const std::uint8_t> bytes, LoneSurrogate policy) {
    // Checked before pairing because utf16le_units would silently drop the odd byte; this fails
    // even under Replace.
    if (bytes.size() % 2 != 0)
        return fail(fmt::format("invalid utf-16: odd number of bytes ({})", bytes.size()));
    return utf16_to_utf8(utf16le_units(bytes), policy);
}

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    // Enough for any input: a sequence never yields more units than it has bytes, four bytes
    // giving at most two.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto [cp, length] = decode_utf8_at(text, i);
        // Must come before the range test, because kInvalid is itself above 0x10000 and would be
        // split into surrogates.
        if (cp == kInvalid) cp = kReplacement;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += length;
    }
    return out;
}

std::string utf8_to_utf16le_bytes(std::string_view text) {
    std::u16string units = utf8_to_utf16(text);
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t u : units) {
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

std::string sanitize_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto [cp, length] = decode_utf8_at(text, i);
        if (cp == kInvalid) {
            append_utf8(out, kReplacement);
        } else {
            // Valid sequences are copied byte for byte, so well-formed text comes back unchanged.
            // A single bad byte grows to the three bytes of U+FFFD, so the result can be longer
            // than the input.
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

}  // namespace kestrune
