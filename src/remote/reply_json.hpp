// Reading a reply body of the service as one JSON value, with what the
// lenient record readers need besides the value: where each value of the top
// two levels ends, and which object keys came twice (the value keeps the last
// one). Nesting deeper than 128 levels is refused, so that no reply can
// exhaust the stack of the code that later copies or writes the value.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace kestrune::remote {

struct RepeatedKey {
    std::string object_path;  // JSON pointer of the object ("" for the top)
    std::string key;
    std::size_t offset;  // byte offset just after the repeated key
};

struct ParsedReply {
    nlohmann::json value;
    // Byte offset just after each value, by JSON pointer, for the top value
    // and the members and elements of the top two levels.
    std::map<std::string, std::size_t> value_ends;
    std::vector<RepeatedKey> repeated_keys;
};

inline constexpr std::size_t kMaxReplyDepth = 128;

// One JSON value, white space around it allowed. The error reads
// "{what went wrong} at line {line} column {column}".
Result<ParsedReply> parse_reply(std::string_view text);

// " at line {line} column {column}" for a byte offset into `text` (lines and
// columns counted from 1; the column is the number of bytes read on that line).
std::string position_text(std::string_view text, std::size_t offset);

}  // namespace kestrune::remote
