// Turns one rendered event document into the shape of an event_logs row.
// Plain text searching, not XML parsing: values are taken as written,
// references unresolved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

struct EventLogRecord {
    std::string log_name;       // the Channel element
    std::string record_id;      // the EventRecordID element, unchanged
    std::string provider_name;  // the first Name attribute, else "Unknown"
    std::string time_created;   // the first SystemTime attribute, else empty
    std::string message;        // the data items joined, else the whole masked document
    std::uint32_t event_id = 0;
    std::uint8_t level = 0;
};

// The text of the first element `name` (its opening tag may carry
// attributes); nothing when it is missing, self-closing or empty.
std::optional<std::string_view> extract_xml_tag_text(std::string_view text, std::string_view name);

// The value after the first `name=` (a longer name ending in `name` counts),
// delimited by whatever character follows the "=".
std::optional<std::string_view> extract_xml_attribute(std::string_view text, std::string_view name);

// Masks personal data, then reads the fields, each text cut to what the store
// keeps (database/spine/stored_text.hpp); nothing when the document has no Channel,
// EventRecordID or EventID text (or cannot be masked).
std::optional<EventLogRecord> convert_event_xml(std::string document);

// The records of the documents that convert, in input order.
std::vector<EventLogRecord> convert_event_batch(std::vector<std::string> documents);

}  // namespace kestrune
