// The random ids and the keyed hash of the device's requests.
#pragma once

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kestrune::remote {

// A random UUID version 4 as 36 lower-case hyphenated characters, its bits
// from OpenSSL's cryptographically secure generator.
Result<std::string> random_uuid_v4();

// HMAC-SHA256 of `message` keyed with `key`'s bytes, as 64 lower-case hex
// digits; "HMAC initialization failed" if the keyed hash refuses.
Result<std::string> hmac_sha256_hex(std::string_view key, std::string_view message);

}  // namespace kestrune::remote
