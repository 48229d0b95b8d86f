#include "platform/os_error_text.hpp"

#include <fmt/format.h>

#include "core/utf16.hpp"

namespace kestrune::platform {

std::string os_error_text(const OsError& error) {
    std::string message = utf16_to_utf8(error.message, LoneSurrogate::Replace).value_or(std::string());
    // System messages end in "\r\n"; the line is ours to end.
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n' ||
                                message.back() == ' ' || message.back() == '\t'))
        message.pop_back();
    if (message.empty()) return fmt::format("0x{:08X}", error.hresult);
    return fmt::format("{} (0x{:08X})", message, error.hresult);
}

}  // namespace kestrune::platform
