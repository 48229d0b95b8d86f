// Base64 (standard alphabet, canonical padding), hexadecimal and percent codecs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace kestrune {

using Bytes = std::vector<std::uint8_t>;

std::string base64_encode(std::span<const std::uint8_t> bytes);

// Strict: standard alphabet, length a multiple of four, "=" only as canonical
// padding and zero bits in the unused tail. The error names what is wrong.
Result<Bytes> base64_decode(std::string_view text);

std::string hex_lower(std::span<const std::uint8_t> bytes);
std::string hex_upper(std::span<const std::uint8_t> bytes);

// The value of one hexadecimal digit (either case), or -1.
int hex_digit_value(char32_t c);

// "%2E" -> "."; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace kestrune
