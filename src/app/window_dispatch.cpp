/*
 * Matches a call against the window command names and, on a match, moves it to a detached thread
 * that runs the command and responds with its JSON or with the error as a JSON string.
 */
#include "app/window_dispatch.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/window_commands.hpp"

namespace kestrune {

bool dispatch_window_command(ShellInvocation& invocation) {
    if (std::ranges::find(kWindowCommandNames, invocation.command) == std::end(kWindowCommandNames))
        return false;
    // After a true return the caller's invocation is moved from and must not be used; a false
    // return leaves it untouched.
    std::thread([call = std::move(invocation)]() mutable {
        try {
            auto answer = run_window_command(call.command, *call.window, *call.app);
            // The outer layer of the answer is dereferenced unchecked, so each name in
            // kWindowCommandNames must be one that run_window_command answers.
            if (*answer)
                call.respond(true, **answer);
            else
                call.respond(false, nlohmann::json(answer->error().text())
                                        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        } catch (const std::exception& error) {
            call.respond(false, nlohmann::json(std::string(error.what())).dump());
        }
    }).detach();
    return true;
}

}  // namespace kestrune
