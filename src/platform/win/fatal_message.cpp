#include "platform/fatal_message.hpp"

#include <windows.h>

#include <cstdio>
#include <string>

#include "core/utf16.hpp"

namespace kestrune::platform {

void show_fatal_message(std::string_view text) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    const std::u16string units = utf8_to_utf16(text);
    const std::wstring message(units.begin(), units.end());
    // No owner: the program's windows may be gone or never shown. Topmost, so
    // that it is not hidden behind another program's window.
    ::MessageBoxW(nullptr, message.c_str(), L"Kestrune", MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

}  // namespace kestrune::platform
