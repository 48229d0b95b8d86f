/*
 * Fills one AppContext from literals and the update constants and returns it by value. It reads no
 * file and keeps no state, so every call gives an equal, independent copy.
 */
#include "app/app_context.hpp"

#include "app/build_settings.hpp"

namespace kestrune {

AppContext build_app_context() {
    AppContext context;
    context.identity = {"kestrune", "2.0.43", "com.kestrune"};
    // Fields not named here keep the defaults of WindowConfig, so both windows are created at
    // start, visible and resizable.
    context.windows.push_back({.label = "main",
                               .title = "Main App",
                               .url = "index.html",
                               .width = 800,
                               .height = 600,
                               .decorations = false});
    context.windows.push_back({.label = "utility-alert",
                               .title = "Alert Monitor",
                               .url = "indexAlert.html",
                               .width = 300,
                               .height = 400,
                               .decorations = true});
    context.updater.active = true;
    context.updater.endpoints = {std::string(kUpdateEndpointMain), std::string(kUpdateEndpointApi)};
    context.updater.pubkey = std::string(kUpdatePublicKey);
    return context;
}

}  // namespace kestrune
