// Win32 error codes that the inventory callers act on.
#pragma once

#include <cstdint>

namespace kestrune::platform {

inline constexpr std::uint32_t kWin32ErrorSuccess = 0;
inline constexpr std::uint32_t kWin32ErrorMoreData = 234;
inline constexpr std::uint32_t kWin32ErrorNoMoreItems = 259;

}  // namespace kestrune::platform
