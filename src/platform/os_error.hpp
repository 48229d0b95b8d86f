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
inline constexpr std::uint32_t kErrorUnspecified = 0x80004005;  // E_FAIL

// The code of a Windows call that failed with this last-error code (a Win32
// code or an HRESULT). A call that fails without setting one, as some of
// Wine's stubs do, reports E_FAIL ("Unspecified error"): code 0 would read
// as "The operation completed successfully."
constexpr std::uint32_t failed_call_code(std::uint32_t last_error) {
    return last_error == 0 ? kErrorUnspecified : last_error;
}

// The same as an HRESULT: a Win32 code in the Win32 facility, an HRESULT as it is.
constexpr std::uint32_t failed_call_hresult(std::uint32_t last_error) {
    const std::uint32_t code = failed_call_code(last_error);
    return (code & 0x80000000u) != 0 ? code : ((code & 0xFFFFu) | 0x80070000u);
}

}  // namespace kestrune::platform
