#include "shell/bridge_message.hpp"

#include <fmt/format.h>

#include "core/utf16.hpp"

namespace kestrune {

namespace {

using nlohmann::json;

// Copying and writing a JSON value recurse once per level, so a page's
// message may nest no deeper than this; no command needs more than a few.
constexpr int kMaxMessageDepth = 64;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of a "\uXXXX" escape at text[at], if there is one.
std::optional<unsigned> escaped_unit(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    unsigned unit = 0;
    for (std::size_t k = at + 2; k < at + 6; ++k) {
        const int digit = hex_value(text[k]);
        if (digit < 0) return std::nullopt;
        unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return unit;
}

// JSON.stringify writes half of a surrogate pair as its escape, which no
// UTF-8 text can hold; the browser would send U+FFFD in its place.
void replace_lone_surrogate_escapes(std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') continue;
        const auto unit = escaped_unit(text, i);
        if (!unit) {
            ++i;  // another escape: its second character is never a backslash that begins one
            continue;
        }
        const bool high = *unit >= 0xD800 && *unit <= 0xDBFF;
        const bool low = *unit >= 0xDC00 && *unit <= 0xDFFF;
        if (high) {
            const auto next = escaped_unit(text, i + 6);
            if (next && *next >= 0xDC00 && *next <= 0xDFFF) {
                i += 11;
                continue;
            }
        }
        if (high || low) text.replace(i + 2, 4, "FFFD");
        i += 5;
    }
}

// The id at the beginning of a message as the bridge script writes it.
std::optional<std::uint64_t> leading_id(std::string_view text) {
    std::size_t i = 0;
    const auto skip_blanks = [&] {
        while (i < text.size() && is_blank(text[i])) ++i;
    };
    const auto take = [&](std::string_view word) {
        skip_blanks();
        if (!text.substr(i).starts_with(word)) return false;
        i += word.size();
        return true;
    };
    if (!take("{") || !take(R"("id")") || !take(":")) return std::nullopt;
    skip_blanks();
    std::uint64_t id = 0;
    const std::size_t first = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        if (id > (UINT64_MAX - digit) / 10) return std::nullopt;
        id = id * 10 + digit;
    }
    if (i == first) return std::nullopt;
    skip_blanks();
    if (i < text.size() && text[i] != ',' && text[i] != '}') return std::nullopt;
    return id;
}

// The message in a text of at most kMaxBridgeMessageBytes.
BridgeMessage read_message_text(std::string_view text) {
    std::string readable = sanitize_utf8(text);
    replace_lone_surrogate_escapes(readable);

    // The parser itself does not recurse; values below the limit are left
    // out as they are read, so a hostile message costs no more than its text.
    bool too_deep = false;
    json value = json::parse(
        readable,
        [&](int depth, json::parse_event_t event, json&) {
            if (depth < kMaxMessageDepth ||
                (event != json::parse_event_t::object_start && event != json::parse_event_t::array_start))
                return true;
            too_deep = true;
            return false;
        },
        false);
    if (value.is_discarded()) return {nullptr, leading_id(readable), "invalid message: not JSON"};
    if (!value.is_object()) return {nullptr, std::nullopt, "invalid message: not a JSON object"};

    BridgeMessage message;
    if (const auto id = value.find("id"); id != value.end() && id->is_number_unsigned())
        message.id = id->get<std::uint64_t>();
    if (too_deep) {
        message.refusal = fmt::format("invalid message: nested more than {} levels deep", kMaxMessageDepth);
        return message;
    }
    message.value = std::move(value);
    return message;
}

}  // namespace

BridgeMessage oversized_bridge_message(std::string_view head) {
    return {nullptr, leading_id(head.substr(0, kBridgeMessageHeadBytes)),
            fmt::format("invalid message: larger than {} KiB", kMaxBridgeMessageBytes / 1024), true};
}

BridgeMessage read_bridge_message(std::string_view text) {
    if (text.size() > kMaxBridgeMessageBytes) return oversized_bridge_message(text);
    BridgeMessage message = read_message_text(text);
    message.large = text.size() >= kLargeBridgeMessageBytes;
    return message;
}

}  // namespace kestrune
