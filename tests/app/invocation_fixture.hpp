// Builds invocations whose answer the test can wait for.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/invocation.hpp"

namespace kestrune::testing {

struct Answer {
    bool ok = false;
    std::string json_text;
};

// An invocation and the future of its one answer.
struct PendingCall {
    Invocation invocation;
    std::shared_ptr<std::promise<Answer>> promise = std::make_shared<std::promise<Answer>>();
    std::future<Answer> answer = promise->get_future();

    PendingCall(std::string command, std::variant<nlohmann::json, RawPayload> arguments) {
        invocation.command = std::move(command);
        invocation.arguments = std::move(arguments);
        invocation.respond = Responder([promise = promise](bool ok, std::string text) {
            promise->set_value(Answer{ok, std::move(text)});
        });
    }

    // The answer, or nothing if none came within a generous bound.
    std::optional<Answer> wait() {
        if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return std::nullopt;
        return answer.get();
    }
};

inline std::string json_string(const std::string& text) { return nlohmann::json(text).dump(); }

}  // namespace kestrune::testing
