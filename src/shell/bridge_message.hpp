// A page's message as the bridge reads it: bounded in size before anything
// is decoded, and read as the browser reads text it cannot encode, so that
// every message that carries an id can be answered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kestrune {

// The largest message a page may send. The largest honest one stores a
// preference value of 1 MiB, which JSON escaping can make six times longer
// ("\u0001" for one byte); the rest of any message is small.
inline constexpr std::size_t kMaxBridgeMessageBytes = 6 * 1024 * 1024 + 64 * 1024;

// How much of a message's beginning is enough to find its id.
inline constexpr std::size_t kBridgeMessageHeadBytes = 64;

// A message of this size leaves memory worth giving back once it is handled,
// whatever became of it: its parsed value alone may take many times its text.
inline constexpr std::size_t kLargeBridgeMessageBytes = 64 * 1024;

struct BridgeMessage {
    nlohmann::json value;             // the message object; null when refused
    std::optional<std::uint64_t> id;  // the call to answer, when one can be told
    std::string refusal;              // why the message is not taken; empty when it is
    bool large = false;               // its text reached kLargeBridgeMessageBytes
};

// Reads `text`, the JSON text {id, cmd, args} (or {drag}, or {link}).
// Over the size limit it is refused unread. A "\uD800".."\uDFFF" escape that
// is not half of a pair, or bytes that are not UTF-8, read as U+FFFD. A text
// that still does not read is refused, answered when an id leads it, as the
// bridge script writes it ({"id":7,...}).
BridgeMessage read_bridge_message(std::string_view text);

// The refusal of a message that a shell found too long to take whole; `head`
// is its beginning (kBridgeMessageHeadBytes are enough).
BridgeMessage oversized_bridge_message(std::string_view head);

}  // namespace kestrune
