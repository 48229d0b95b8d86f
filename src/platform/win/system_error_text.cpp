#include "platform/win/system_error_text.hpp"

#include <windows.h>

#include <array>
#include <cstdio>
#include <span>

#include "core/utf16.hpp"

namespace kestrune::platform::win {

std::string system_error_text(std::uint32_t code) {
    std::array<wchar_t, 512> buffer{};
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  code, 0, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr);
    while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' ||
                          buffer[length - 1] == L' '))
        --length;
    const std::uint32_t hresult = (code & 0x80000000u) ? code : HRESULT_FROM_WIN32(code);
    std::array<char, 16> hex{};
    std::snprintf(hex.data(), hex.size(), "0x%08X", static_cast<unsigned>(hresult));
    if (length == 0) return hex.data();
    std::span<const char16_t> units(reinterpret_cast<const char16_t*>(buffer.data()), length);
    std::string message = utf16_to_utf8(units, LoneSurrogate::Replace).value_or(std::string());
    return message + " (" + hex.data() + ")";
}

}  // namespace kestrune::platform::win
