// Which shell commands a window's page may invoke, and what the opener may open.
#pragma once

#include <string_view>

namespace kestrune {

class CommandPermissions {
public:
    virtual ~CommandPermissions() = default;

    // Whether a permission manifest exists for the plugin or core module
    // named in "plugin:{plugin}|{command}".
    virtual bool has_manifest(std::string_view plugin) const = 0;
    // `command` is the full name, "plugin:window|title".
    virtual bool allows(std::string_view command, std::string_view window_label,
                        bool app_origin) const = 0;
    virtual bool opener_may_open(std::string_view url) const = 0;
};

}  // namespace kestrune
