// UTF-16 <-> UTF-8 conversion for what the platform hands back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kestrune {

enum class LoneSurrogate { Replace, Fail };

// Decodes UTF-16 code units. A lone surrogate becomes U+FFFD (Replace) or
// fails with a text naming its position (Fail).
Result<std::string> utf16_to_utf8(std::span<const char16_t> units,
                                  LoneSurrogate policy = LoneSurrogate::Fail);

// Decodes UTF-16 code units, every lone surrogate becoming U+FFFD: what the
// system hands back is shown, never refused.
std::string utf16_to_utf8_lossy(std::span<const char16_t> units);

// Pairs bytes into little-endian UTF-16 units; an odd last byte is dropped.
std::u16string utf16le_units(std::span<const std::uint8_t> bytes);

// Decodes little-endian UTF-16 bytes. An odd byte count always fails.
Result<std::string> utf16le_bytes_to_utf8(std::span<const std::uint8_t> bytes,
                                          LoneSurrogate policy = LoneSurrogate::Fail);

// Encodes UTF-8 text; invalid sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

// The UTF-16LE bytes of a text, without a terminating zero.
std::string utf8_to_utf16le_bytes(std::string_view text);

// Appends the UTF-8 form of one code point.
void append_utf8(std::string& out, char32_t code_point);

// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string sanitize_utf8(std::string_view text);

}  // namespace kestrune
