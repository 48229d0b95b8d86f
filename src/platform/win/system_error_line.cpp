#include "platform/win/system_error_line.hpp"

#include <windows.h>

#include <array>
#include <cstdio>

#include "core/utf16.hpp"
#include "platform/win/system_error_text.hpp"

namespace kestrune::platform::win {

std::string system_error_line(std::uint32_t code) {
    std::u16string units = system_error_text(code);
    while (!units.empty() && (units.back() == u'\r' || units.back() == u'\n' || units.back() == u' '))
        units.pop_back();
    const std::uint32_t hresult = (code & 0x80000000u) ? code : HRESULT_FROM_WIN32(code);
    std::array<char, 16> hex{};
    std::snprintf(hex.data(), hex.size(), "0x%08X", static_cast<unsigned>(hresult));
    if (units.empty()) return hex.data();
    return utf16_to_utf8(units, LoneSurrogate::Replace).value_or(std::string()) + " (" + hex.data() + ")";
}

}  // namespace kestrune::platform::win
