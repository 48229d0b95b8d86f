/*
 * Builds the line by pairing the code's HRESULT form with the system's message for the same
 * failure.
 */
#include "platform/win/system_error_line.hpp"

#include <windows.h>

#include "platform/os_error_text.hpp"
#include "platform/win/system_error_text.hpp"

namespace kestrune::platform::win {

std::string system_error_line(std::uint32_t code) {
    return os_error_text(OsError{failed_call_hresult(code), system_error_text(failed_call_code(code))});
}

}  // namespace kestrune::platform::win
