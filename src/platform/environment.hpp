// Environment variables as the system holds them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrune::platform {

// The variable's value in UTF-16 units; absent when it is not set. Off
// Windows the value's bytes are read as UTF-8 and each byte that is not part
// of a valid sequence becomes the lone surrogate U+DC00 + byte, so a value
// that is not valid Unicode stays recognisable as such.
std::optional<std::u16string> environment_variable(std::u16string_view name);

}  // namespace kestrune::platform
