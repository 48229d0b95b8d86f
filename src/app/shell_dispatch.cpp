#include "app/shell_dispatch.hpp"

#include <cstddef>
#include <string>
#include <utility>

#include "app/dispatcher.hpp"
#include "database/spine/memory_after_work.hpp"

namespace kestrune {

namespace {

// Arguments or an answer of this size (a preference near its cap, the whole
// preference list) leave memory worth giving back once the call is over.
// Smaller calls (the alert list every second) do not ask for a trim, which
// walks the heap.
constexpr std::size_t kLargeCallBytes = 64 << 10;

}  // namespace

bool dispatch_shell_invocation(ShellInvocation& call) {
    // The router wrote the arguments itself, so they always parse.
    nlohmann::json arguments = nlohmann::json::parse(call.args_json, nullptr, false);
    if (arguments.is_discarded()) arguments = nlohmann::json::object();
    const bool large_arguments = call.args_json.size() >= kLargeCallBytes;
    Responder respond([send = call.respond, large_arguments](bool ok, std::string json) {
        const bool large = large_arguments || json.size() >= kLargeCallBytes;
        send(ok, std::move(json));
        if (large) release_memory_after_work();
    });
    Invocation invocation{call.command, std::move(arguments), call.window, call.app, std::move(respond)};
    return invoke_handler(invocation);
}

}  // namespace kestrune
