// The current user's proxy settings as the system keeps them: the values
// ProxyEnable and ProxyServer under
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings.
// What they mean is decided above this interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrune::platform {

struct InternetSettings {
    std::optional<std::uint32_t> proxy_enable;   // absent when the value is missing or not a DWORD
    std::optional<std::u16string> proxy_server;  // absent when missing or not a string
};

// Off Windows there is no such setting: both values are absent.
InternetSettings read_internet_settings();

}  // namespace kestrune::platform
