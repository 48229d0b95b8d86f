// The system's message text for a Windows error code, as UTF-16 units.
#pragma once

#include <cstdint>
#include <string>

namespace kestrune::platform {

std::u16string system_error_text(std::uint32_t code);

}  // namespace kestrune::platform
