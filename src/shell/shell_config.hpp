// What a webview shell needs to start: the windows, how to serve a page's
// request, the permission data, the dispatcher and the start-up hook.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "shell/bridge_router.hpp"
#include "shell/command_permissions.hpp"
#include "shell/invocation.hpp"

namespace kestrune {

struct ShellWindow {
    std::string label;
    std::string title;
    std::string url;  // a path on the application's own origin
    double width = 800;
    double height = 600;
    bool decorations = true;
    bool resizable = true;
    bool visible = true;
    bool maximized = false;
    // 0xRRGGBB: what the window shows until its page has drawn, so that a
    // window opens in its theme's colour instead of white.
    std::uint32_t background = 0xFFFFFF;
};

struct ServedFile {
    int status = 200;
    std::string content_type;
    std::vector<std::uint8_t> body;
};

struct ShellConfig {
    ShellIdentity identity;
    std::vector<ShellWindow> windows;  // created in this order
    std::vector<std::uint8_t> window_icon;  // an image file (the application's .ico); empty for none
    // Answers a request path on the application's origin ("/assets/x.js").
    std::function<ServedFile(std::string_view path)> serve;
    const CommandPermissions* permissions = nullptr;
    InvokeHandler invoke;
    // After each large message from a page, however it ended.
    AfterLargeMessage after_large_message;
    // Runs once on the UI thread after every window exists; an error is fatal.
    std::function<Status(std::shared_ptr<AppControl>)> setup;
};

}  // namespace kestrune
