// Why ShellExecuteW failed, as a Win32 error code.
#pragma once

#include <cstdint>

namespace kestrune::platform {

// ShellExecuteW answers a failure with a value of 32 or less and sets the
// thread's last error only on some paths. The code is the last error when
// there is one, else the Win32 code for what the returned value means (0:
// out of memory or resources; 26 to 32 are values of its own, whose numbers
// name unrelated Win32 errors). Never 0, so that a failure never reads as
// "The operation completed successfully."
std::uint32_t shell_execute_error_code(std::intptr_t returned, std::uint32_t last_error);

}  // namespace kestrune::platform
