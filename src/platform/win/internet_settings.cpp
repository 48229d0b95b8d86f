// The proxy values of the current user's Internet Settings key.
#include <windows.h>

#include <string>

#include "platform/internet_settings.hpp"

namespace kestrune::platform {

namespace {

constexpr wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The flag admits only a REG_DWORD, so a value of another type gives nothing, just as a missing
// one does.
std::optional<std::uint32_t> read_dword(const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (::RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<std::u16string> read_string(const wchar_t* name) {
    // The value may grow between the size query and the read: ask again then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD size = 0;
        // Without a data pointer this only reports the size, in bytes.
        if (::RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
            return std::nullopt;
        // The size 22 gives 22 / 2 + 1 = 12 characters. If the read then returns 22 bytes, out
        // takes 11 units, and the loop below strips the terminating zero to leave 10.
        std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
        DWORD got = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_REG_SZ, nullptr, buffer.data(), &got);
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) return std::nullopt;
        std::u16string out(buffer.begin(), buffer.begin() + got / sizeof(wchar_t));
        while (!out.empty() && out.back() == u'\0') out.pop_back();
        return out;
    }
    // The value grew on all three attempts; the caller sees it as missing.
    return std::nullopt;
}

}  // namespace

InternetSettings read_internet_settings() {
    return InternetSettings{read_dword(L"ProxyEnable"), read_string(L"ProxyServer")};
}

}  // namespace kestrune::platform
