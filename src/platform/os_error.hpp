// A failed operating-system call as the system reports it: its HRESULT and
// the system's message text for it, still in UTF-16.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace kestrune::platform {

struct OsError {
    std::uint32_t hresult = 0;
    std::u16string message;  // may be empty; may end in a line break
};

template <class T>
using OsResult = std::expected<T, OsError>;

using OsStatus = std::expected<void, OsError>;

// HRESULTs the callers act on.
inline constexpr std::uint32_t kErrorInsufficientBuffer = 0x8007007A;
inline constexpr std::uint32_t kErrorNoMoreItems = 0x80070103;
inline constexpr std::uint32_t kErrorTimeout = 0x800705B4;
inline constexpr std::uint32_t kErrorEvtChannelNotFound = 0x80073A9F;
inline constexpr std::uint32_t kErrorEvtInvalidQuery = 0x80073A99;

}  // namespace kestrune::platform
