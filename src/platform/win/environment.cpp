/*
 * Reads one environment variable as UTF-16, telling a variable that is not set from one that is
 * empty.
 */
#include "platform/environment.hpp"

#include <windows.h>

namespace kestrune::platform {

std::optional<std::u16string> environment_variable(std::u16string_view name) {
    std::wstring wide_name(name.begin(), name.end());
    std::wstring value(256, L'\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::u16string();
        }
        if (length < value.size()) return std::u16string(value.begin(), value.begin() + length);
        // A value of 300 characters first reports 301; the second call then returns 300, which is
        // less than the buffer's 301.
        value.assign(length, L'\0');  // length includes the terminating zero here
    }
}

}  // namespace kestrune::platform
