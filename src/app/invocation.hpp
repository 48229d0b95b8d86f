// One call of a command from a page, as the shell hands it to the dispatcher.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_handle.hpp"
#include "app/responder.hpp"
#include "app/window_handle.hpp"

namespace kestrune {

// The bridge can carry raw bytes in place of JSON arguments.
using RawPayload = std::vector<std::uint8_t>;

struct Invocation {
    std::string command;
    // Normally one JSON object with a member per argument.
    std::variant<nlohmann::json, RawPayload> arguments;
    std::shared_ptr<WindowHandle> window;  // the calling window
    std::shared_ptr<AppHandle> app;
    Responder respond;
    // When the page asked: a command whose wait is bounded counts it from here.
    std::chrono::steady_clock::time_point asked_at = std::chrono::steady_clock::now();
};

}  // namespace kestrune
