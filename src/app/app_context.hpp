// The application's built-in configuration: identity, windows, the update
// plugin's settings, the embedded pages and the permission data. It is built
// once at start and read-only afterwards.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

struct AppIdentity {
    std::string product_name;
    std::string version;
    std::string identifier;
};

// The settings that tell the two windows apart; every other window setting
// keeps its default (created at start, visible, resizable, not maximised,
// placed by the system, no zoom hot keys).
struct WindowConfig {
    std::string label;
    std::string title;
    std::string url;  // relative to the application's own pages
    double width = 800;
    double height = 600;
    bool decorations = true;
    bool create = true;
    bool visible = true;
    bool resizable = true;
    bool maximized = false;
    bool zoom_hotkeys_enabled = false;
};

struct UpdaterSettings {
    bool active = true;
    std::array<std::string, 2> endpoints;
    std::string pubkey;  // Base64 of a minisign public-key file
};

struct AppContext {
    AppIdentity identity;
    std::vector<WindowConfig> windows;
    UpdaterSettings updater;
};

AppContext build_app_context();

}  // namespace kestrune
