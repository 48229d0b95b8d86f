// The permission data built into the application: the manifests of the
// shell's core modules and plugins, and the one grant that gives their default
// sets to the windows "main" and "utility-alert" on the application's own
// pages. The application's own commands have no manifest and pass unchecked.
#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>

#include "shell/command_permissions.hpp"

namespace kestrune {

class AppPermissions final : public CommandPermissions {
public:
    AppPermissions();

    bool has_manifest(std::string_view plugin) const override;
    bool allows(std::string_view command, std::string_view window_label, bool app_origin) const override;
    bool opener_may_open(std::string_view url) const override;

    // The resolved table's command keys, "plugin:{module}|{command}", in byte order.
    const std::set<std::string, std::less<>>& allowed_commands() const { return allowed_; }

    static constexpr std::array<std::string_view, 2> kGrantedWindows{"main", "utility-alert"};
    static constexpr std::array<std::string_view, 4> kOpenerScope{"mailto:*", "tel:*", "http://*",
                                                                  "https://*"};

private:
    std::set<std::string, std::less<>> allowed_;
};

// "*" stands for any sequence of characters; everything else matches itself.
bool matches_url_pattern(std::string_view pattern, std::string_view url);

}  // namespace kestrune
