/*
 * Formats failed system calls as one line, trimming the message first so that the code follows it
 * directly.
 */
#include "platform/os_error_text.hpp"

#include <fmt/format.h>

#include "core/utf16.hpp"

namespace kestrune::platform {

namespace {

// System messages end in "\r\n"; the line is ours to end.
void trim_trailing_space(std::string& message) {
    // The empty test must come first, as back() needs a character. A message of white space alone
    // ends up empty and gets the code-only form.
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n' ||
                                message.back() == ' ' || message.back() == '\t'))
        message.pop_back();
}

}  // namespace

std::string os_error_text(const OsError& error) {
    std::string message = utf16_to_utf8_lossy(error.message);
    trim_trailing_space(message);
    if (message.empty()) return fmt::format("0x{:08X}", error.hresult);
    return fmt::format("{} (0x{:08X})", message, error.hresult);
}

// For example, "Access is denied.\r\n" with code 5 becomes "Access is denied. (os error 5)".
std::string describe_os_error(std::string message, long code) {
    trim_trailing_space(message);
    if (message.empty()) return fmt::format("os error {}", code);
    return fmt::format("{} (os error {})", message, code);
}

}  // namespace kestrune::platform
