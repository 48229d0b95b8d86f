// Reading a date and time with an offset, as the service writes them:
// every RFC 3339 form, and also a blank in place of "T", "UTC" (any case) as
// the zero offset, an offset without its colon or with blanks inside, the
// minus sign U+2212, and blanks around the offset. The instant is kept in
// UTC; the offset is not.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace kestrune::remote {

struct UtcInstant {
    std::chrono::sys_seconds seconds;
    std::uint32_t nanoseconds = 0;
    bool operator==(const UtcInstant&) const = default;
};

// The failure is one of "premature end of input", "trailing input",
// "input contains invalid characters" and "input is out of range".
std::expected<UtcInstant, std::string> read_rfc3339(std::string_view text);

}  // namespace kestrune::remote
