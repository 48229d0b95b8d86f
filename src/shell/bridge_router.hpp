// Where a page's message goes: shell plugin commands ("plugin:{plugin}|{command}")
// after the permission check, every other name to the application's dispatcher.
// Transport-neutral: the webview shells and the test server all feed it.
#pragma once

#include <functional>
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

// Called once a large message has been handled, whatever became of it (a
// command, an unknown name, a refusal, a message dropped unanswered): the
// memory its text and parsed value took lies freed in the heap.
using AfterLargeMessage = std::function<void()>;

class BridgeRouter {
public:
    BridgeRouter(const CommandPermissions& permissions, Opener& opener, InvokeHandler dispatcher,
                 std::shared_ptr<AppControl> app, ShellIdentity identity, AfterLargeMessage after_large_message);

    // `message` is the page's JSON text {id, cmd, args} (or {drag}, or
    // {link}), read by `read_bridge_message`. A message that is refused is
    // answered with the reason when it has an id; without one it cannot be
    // answered and is dropped. A large one (`BridgeMessage::large`) is
    // followed by `after_large_message`.
    void handle(const std::shared_ptr<Page>& page, std::string_view message);
    void handle(const std::shared_ptr<Page>& page, BridgeMessage message);

    EventHub& events() { return events_; }

private:
    void route(const std::shared_ptr<Page>& page, const BridgeMessage& message);
    void open_clicked_link(const nlohmann::json& link);

    const CommandPermissions& permissions_;
    Opener& opener_;
    InvokeHandler dispatcher_;
    std::shared_ptr<AppControl> app_;
    ShellIdentity identity_;
    AfterLargeMessage after_large_message_;
    EventHub events_;
};

}  // namespace kestrune
