// The programs Windows starts at logon: the Run keys of the current user and
// the machine, then the user's and the common Startup folder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/startup_sources.hpp"

namespace kestrune {

struct StartupApp {
    std::string name;
    std::string command;
    std::string location;  // "HKCU", "HKLM", "User Startup Folder" or "Common Startup Folder"
    std::string user;      // "Current" or "All Users"
};

// Little-endian UTF-16 units of registry data, every NUL unit removed and an
// odd last byte dropped.
std::u16string registry_value_utf16_units(std::span<const std::uint8_t> bytes);

// The string values of the root's Run key; empty when it cannot be opened.
std::vector<StartupApp> read_run_key(platform::StartupSources& sources, platform::RegistryRoot root,
                                     std::string_view location, std::string_view user);

// The shortcuts, scripts and programs of a known folder; empty when it
// cannot be found or listed.
std::vector<StartupApp> read_startup_folder(platform::StartupSources& sources, platform::KnownFolder folder,
                                            std::string_view location, std::string_view user);

// The four sources in order; a source that cannot be read adds nothing.
std::vector<StartupApp> read_startup_apps(platform::StartupSources& sources);

}  // namespace kestrune
