// One line of text for a failed Windows call, for the inventory collectors.
#pragma once

#include <cstdint>
#include <string>

namespace kestrune::platform::win {

// "{message} (0x80070005)": the system's message without its line break and
// the code as an HRESULT; the HRESULT alone when the system has no text.
// Code 0 (a call that failed without saying why) is E_FAIL.
std::string system_error_line(std::uint32_t win32_error_or_hresult);

}  // namespace kestrune::platform::win
