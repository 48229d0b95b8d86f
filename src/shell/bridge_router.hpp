// Where a page's message goes: shell plugin commands ("plugin:{plugin}|{command}")
// after the permission check, every other name to the application's dispatcher.
// Transport-neutral: the webview shells and the test server all feed it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "shell/bridge_message.hpp"
#include "shell/command_permissions.hpp"
#include "shell/event_hub.hpp"
#include "shell/invocation.hpp"
#include "shell/opener.hpp"
#include "shell/page.hpp"

namespace kestrune {

struct ShellIdentity {
    std::string name;
    std::string version;
    std::string identifier;
};

class BridgeRouter {
public:
    BridgeRouter(const CommandPermissions& permissions, Opener& opener, InvokeHandler dispatcher,
                 std::shared_ptr<AppControl> app, ShellIdentity identity);

    // `message` is the page's JSON text {id, cmd, args} (or {drag}, or
    // {link}), read by `read_bridge_message`. A message that is refused is
    // answered with the reason when it has an id; without one it cannot be
    // answered and is dropped.
    void handle(const std::shared_ptr<Page>& page, std::string_view message);
    void handle(const std::shared_ptr<Page>& page, BridgeMessage message);

    EventHub& events() { return events_; }

private:
    void open_clicked_link(const nlohmann::json& link);

    const CommandPermissions& permissions_;
    Opener& opener_;
    InvokeHandler dispatcher_;
    std::shared_ptr<AppControl> app_;
    ShellIdentity identity_;
    EventHub events_;
};

}  // namespace kestrune
