/*
 * Converts the XML text of one event into a record by plain string searches, without building a
 * document tree. The text is masked first, and every field is then taken from the masked copy, so
 * nothing unmasked reaches the record. Channel, record number and event id are required; other
 * fields fall back to defaults. The extractors return views into the text they are given, so that
 * text has to outlive them.
 */
#include "collect/heartbeat/events_conv.hpp"

#include <charconv>
#include <limits>
#include <utility>

#include "collect/heartbeat/events_filter.hpp"
#include "database/spine/stored_text.hpp"

namespace kestrune {
namespace {

// The four blanks XML allows inside a tag; the wider Unicode set below is for trimming values.
bool is_tag_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Length of a White_Space code point at the start of `text`, or 0.
std::size_t white_space_length(std::string_view text) {
    if (text.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(0);
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 1;
    // U+0085 and U+00A0 in UTF-8.
    if (c == 0xC2 && text.size() >= 2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;
    if (c == 0xE1 && text.size() >= 3 && byte(1) == 0x9A && byte(2) == 0x80) return 3;  // U+1680
    if (c == 0xE2 && text.size() >= 3) {
        const unsigned char b1 = byte(1), b2 = byte(2);
        // U+2000 to U+200A, U+2028, U+2029 and U+202F.
        if (b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) return 3;
        if (b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
    }
    if (c == 0xE3 && text.size() >= 3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;  // U+3000
    return 0;
}

// Length of a White_Space code point ending `text`, or 0.
std::size_t trailing_white_space_length(std::string_view text) {
    // Tries suffixes of one to three bytes, the longest encoding in the set. The length has to
    // match exactly: for " x" the two-byte suffix starts with a blank of length 1, which does not
    // end the text.
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length)
        if (white_space_length(text.substr(text.size() - length)) == length) return length;
    return 0;
}

std::string_view trim_white_space(std::string_view text) {
    while (std::size_t n = white_space_length(text)) text.remove_prefix(n);
    while (std::size_t n = trailing_white_space_length(text)) text.remove_suffix(n);
    return text;
}

// An optional "+" then decimal digits only, in range of T.
template <class T>
std::optional<T> parse_unsigned(std::string_view text) {
    // std::from_chars accepts no plus sign, so it is removed here. Blanks are not skipped and
    // overflow is refused: "300" as a std::uint8_t gives nothing, which convert_event_xml turns
    // into level 0.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
    T value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The items' "{name}: {value}" parts joined with " | "; unnamed items are
// numbered Param1, Param2, ... across the whole document.
std::string data_items_message(std::string_view text) {
    std::string message;
    std::size_t position = 0;
    unsigned unnamed = 0;
    for (;;) {
        const std::size_t open = text.find("<Data", position);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find('>', open);
        if (close == std::string_view::npos) break;
        position = close + 1;
        // A self-closing item has no value and is passed over before the numbering, so it uses up
        // no Param number.
        if (text[close - 1] == '/') continue;
        const std::string_view tag = text.substr(open, close - open);
        std::string name;
        if (auto attribute = extract_xml_attribute(tag, "Name")) name = *attribute;
        else name = "Param" + std::to_string(++unnamed);
        const std::size_t end = text.find("</Data>", position);
        if (end == std::string_view::npos) break;
        const std::string_view value = trim_white_space(text.substr(position, end - position));
        position = end + 7;
        // An unnamed item with an empty value has already taken its number: the values "a", "" and
        // "b" give "Param1: a | Param3: b".
        if (value.empty()) continue;
        if (!message.empty()) message += " | ";
        message.append(name).append(": ").append(value);
    }
    return message;
}

}  // namespace

// Finds the first opening tag with exactly this name, with or without attributes, and returns the
// text up to the closing tag. For "EventID", `<EventID Qualifiers="0">7036</EventID>` gives
// "7036".
std::optional<std::string_view> extract_xml_tag_text(std::string_view text, std::string_view name) {
    const std::string open_marker = "<" + std::string(name);
    std::size_t content = std::string_view::npos;
    for (std::size_t at = text.find(open_marker); at != std::string_view::npos;
         at = text.find(open_marker, at + 1)) {
        const std::size_t after = at + open_marker.size();
        if (after >= text.size()) break;
        if (text[after] == '>') {
            content = after + 1;
            break;
        }
        if (!is_tag_blank(text[after])) continue;  // a longer element name
        const std::size_t close = text.find('>', after);
        if (close == std::string_view::npos) break;
        if (text[close - 1] == '/') continue;  // self-closing
        content = close + 1;
        break;
    }
    if (content == std::string_view::npos) return std::nullopt;
    const std::size_t end = text.find("</" + std::string(name) + ">");
    // An empty element counts as missing, because its content starts where its closing tag does.
    if (end == std::string_view::npos || content >= end) return std::nullopt;
    return text.substr(content, end - content);
}

// The first "name=" in the text wins, so the caller sets the scope: data_items_message passes a
// single tag, convert_event_xml the whole document. Whichever character follows the equals sign is
// taken as the quote and ends the value. In "Name='a'" the quotes stand at 5 and 7, leaving one
// character. An empty value comes back as an empty view, not as missing.
std::optional<std::string_view> extract_xml_attribute(std::string_view text, std::string_view name) {
    const std::size_t at = text.find(std::string(name) + "=");
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t quote_at = at + name.size() + 1;
    if (quote_at >= text.size()) return std::nullopt;
    const std::size_t end = text.find(text[quote_at], quote_at + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return text.substr(quote_at + 1, end - quote_at - 1);
}

std::optional<EventLogRecord> convert_event_xml(std::string document) {
    auto masked = mask_personal_data(std::move(document));
    if (!masked) return std::nullopt;
    const std::string_view text = *masked;

    // Channel and record number form the row's key in event_logs_id, so an event without them
    // could not be stored or found again.
    const auto channel = extract_xml_tag_text(text, "Channel");
    if (!channel) return std::nullopt;
    const auto record_id = extract_xml_tag_text(text, "EventRecordID");
    if (!record_id) return std::nullopt;
    const auto event_id = extract_xml_tag_text(text, "EventID");
    if (!event_id) return std::nullopt;

    // Every text is cut to what a page can read, after the masking: a value
    // cut first could escape its pattern.
    EventLogRecord record;
    record.log_name = cut_stored_text(std::string(*channel));
    record.record_id = cut_stored_text(std::string(*record_id));
    record.provider_name = cut_stored_text(std::string(extract_xml_attribute(text, "Name").value_or("Unknown")));
    record.time_created = cut_stored_text(std::string(extract_xml_attribute(text, "SystemTime").value_or("")));
    record.event_id = parse_unsigned<std::uint32_t>(*event_id).value_or(0);
    record.level = parse_unsigned<std::uint8_t>(extract_xml_tag_text(text, "Level").value_or("0")).value_or(0);
    record.message = data_items_message(text);
    // With no usable data items the whole masked document becomes the message. The move
    // invalidates `text` and the views taken from it, so it has to stay after their last use.
    if (trim_white_space(record.message).empty()) record.message = std::move(*masked);
    record.message = cut_stored_text(std::move(record.message));
    return record;
}

// Keeps the order of the documents but leaves out those that do not convert, so positions in the
// result need not match positions in the input.
std::vector<EventLogRecord> convert_event_batch(std::vector<std::string> documents) {
    std::vector<EventLogRecord> records;
    records.reserve(documents.size());
    for (std::string& document : documents)
        if (auto record = convert_event_xml(std::move(document))) records.push_back(std::move(*record));
    return records;
}

}  // namespace kestrune
