#include "app/shell_dispatch.hpp"

#include <utility>

#include "app/dispatcher.hpp"

namespace kestrune {

bool dispatch_shell_invocation(ShellInvocation& call) {
    // The router wrote the arguments itself, so they always parse.
    nlohmann::json arguments = nlohmann::json::parse(call.args_json, nullptr, false);
    if (arguments.is_discarded()) arguments = nlohmann::json::object();
    Invocation invocation{call.command, std::move(arguments), call.window, call.app,
                          Responder(Responder::Send(call.respond))};
    return invoke_handler(invocation);
}

}  // namespace kestrune
