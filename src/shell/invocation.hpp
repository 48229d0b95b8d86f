// An application command on its way from a page to the dispatcher.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/window_control.hpp"

namespace kestrune {

struct ShellInvocation {
    std::string command;
    std::string args_json;  // the arguments object as the page sent it
    std::shared_ptr<WindowControl> window;  // the calling window
    std::shared_ptr<AppControl> app;
    // Answers exactly once, from any thread: ok with the result's JSON text,
    // or not ok with the error as JSON text (a string for application commands).
    std::function<void(bool ok, std::string json)> respond;
};

// Takes the invocation (moving from it) and answers later, or declines the
// name by returning false and leaving the invocation alone.
using InvokeHandler = std::function<bool(ShellInvocation&)>;

}  // namespace kestrune
