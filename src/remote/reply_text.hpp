// A reply body's bytes as UTF-8 text: a byte-order mark at the start picks
// UTF-8, UTF-16LE or UTF-16BE (and is dropped); else the "charset" of the
// Content-Type header; else UTF-8. Malformed sequences become U+FFFD.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrune::remote {

std::string reply_text(std::string_view body, std::optional<std::string_view> content_type);

}  // namespace kestrune::remote
