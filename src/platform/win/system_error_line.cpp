#include "platform/win/system_error_line.hpp"

#include <windows.h>

#include "platform/os_error_text.hpp"
#include "platform/win/system_error_text.hpp"

namespace kestrune::platform::win {

std::string system_error_line(std::uint32_t code) {
    const std::uint32_t hresult = (code & 0x80000000u) ? code : HRESULT_FROM_WIN32(code);
    return os_error_text(OsError{hresult, system_error_text(code)});
}

}  // namespace kestrune::platform::win
