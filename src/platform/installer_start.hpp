// Starting a downloaded installer. The package is written into a new folder
// that only the current user can reach and started from there, detached and
// with a window of its own; nobody waits for it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kestrune::platform {

// What each step says when it fails, before the system's own text.
inline constexpr std::string_view kInstallerFolderFailed = "could not make a private folder for the installer";
inline constexpr std::string_view kInstallerWriteFailed = "could not write the installer";
inline constexpr std::string_view kInstallerStartFailed = "could not start the installer";

class InstallerStarter {
public:
    virtual ~InstallerStarter() = default;

    // Writes `package` as `file_stem` (plus this system's ending for a
    // program) and starts it. Returns only once the system has started the
    // program; a failure leaves nothing behind and reads "{step}: {cause}".
    virtual Status start_installer(std::span<const std::uint8_t> package, const std::string& file_stem) = 0;
};

InstallerStarter& system_installer_starter();

// The key of this system's package in an update reply.
std::string_view installer_package_target();

}  // namespace kestrune::platform
