#include "remote/reply_text.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "core/utf16.hpp"

namespace kestrune::remote {

namespace {

enum class Encoding { Utf8, Utf16Le, Utf16Be, Windows1252 };

std::string lower_trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The charset parameter's value, unquoted and lower-cased.
std::optional<std::string> charset_of(std::string_view content_type) {
    std::size_t semicolon = content_type.find(';');
    while (semicolon != std::string_view::npos) {
        content_type.remove_prefix(semicolon + 1);
        semicolon = content_type.find(';');
        std::string_view parameter = content_type.substr(0, semicolon);
        std::size_t eq = parameter.find('=');
        if (eq == std::string_view::npos || lower_trimmed(parameter.substr(0, eq)) != "charset") continue;
        std::string value = lower_trimmed(parameter.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

// The labels of the WHATWG Encoding standard for the encodings a JSON reply may use.
Encoding encoding_named(std::string_view label) {
    static constexpr std::string_view kUtf16Le[] = {"utf-16", "utf-16le", "unicode", "ucs-2", "csunicode",
                                                    "iso-10646-ucs-2", "unicodefeff"};
    static constexpr std::string_view kUtf16Be[] = {"utf-16be", "unicodefffe"};
    static constexpr std::string_view kWindows1252[] = {
        "windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1", "iso_8859-1", "iso88591", "latin1",
        "l1", "us-ascii", "ascii", "ansi_x3.4-1968", "cp819", "ibm819", "csisolatin1", "iso-ir-100"};
    if (std::ranges::find(kUtf16Le, label) != std::end(kUtf16Le)) return Encoding::Utf16Le;
    if (std::ranges::find(kUtf16Be, label) != std::end(kUtf16Be)) return Encoding::Utf16Be;
    if (std::ranges::find(kWindows1252, label) != std::end(kWindows1252)) return Encoding::Windows1252;
    return Encoding::Utf8;
}

std::string from_utf16(std::string_view bytes, bool big_endian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto first = static_cast<std::uint8_t>(bytes[i]);
        auto second = static_cast<std::uint8_t>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(big_endian ? (first << 8) | second : (second << 8) | first));
    }
    std::string out = utf16_to_utf8_lossy(units);
    if (bytes.size() % 2 != 0) out += "\xEF\xBF\xBD";  // a lone last byte
    return out;
}

std::string from_windows_1252(std::string_view bytes) {
    // 0x80 to 0x9F; the five bytes the standard leaves unassigned map to the same C1 code point.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        auto byte = static_cast<std::uint8_t>(c);
        append_utf8(out, byte >= 0x80 && byte <= 0x9F ? kHigh[byte - 0x80] : byte);
    }
    return out;
}

}  // namespace

std::string reply_text(std::string_view body, std::optional<std::string_view> content_type) {
    if (body.starts_with("\xEF\xBB\xBF")) return sanitize_utf8(body.substr(3));
    if (body.starts_with("\xFF\xFE")) return from_utf16(body.substr(2), false);
    if (body.starts_with("\xFE\xFF")) return from_utf16(body.substr(2), true);
    std::optional<std::string> charset = content_type ? charset_of(*content_type) : std::nullopt;
    switch (charset ? encoding_named(*charset) : Encoding::Utf8) {
        case Encoding::Utf16Le: return from_utf16(body, false);
        case Encoding::Utf16Be: return from_utf16(body, true);
        case Encoding::Windows1252: return from_windows_1252(body);
        case Encoding::Utf8: break;
    }
    return sanitize_utf8(body);
}

}  // namespace kestrune::remote
