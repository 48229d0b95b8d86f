// The one-line text of a failed operating-system call.
#pragma once

#include <string>

#include "platform/os_error.hpp"

namespace kestrune::platform {

// "{message} (0x8007007A)": the message decoded (lone surrogates become
// U+FFFD) without its trailing white space, then the HRESULT as eight
// upper-case hexadecimal digits; the HRESULT alone when there is no message.
std::string os_error_text(const OsError& error);

// "{message} (os error {code})" for a numbered system error (errno or a
// Win32 code): the message without its trailing white space; "os error
// {code}" alone when there is no message.
std::string describe_os_error(std::string message, long code);

}  // namespace kestrune::platform
