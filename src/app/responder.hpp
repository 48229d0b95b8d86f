// Answers one invocation exactly once: a success as the value's JSON text, a
// failure as the error text written as a JSON string, so that the page's call
// is rejected with a plain string.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/command_outcome.hpp"

namespace kestrune {

class Responder {
public:
    // `ok` tells success from failure; `json_text` is the JSON text to deliver.
    using Send = std::move_only_function<void(bool ok, std::string json_text)>;

    Responder() = default;
    explicit Responder(Send send) : send_(std::move(send)) {}

    void resolve(const nlohmann::json& value);
    // `text` must already be valid JSON.
    void resolve_json_text(std::string text) { deliver(true, std::move(text)); }
    void reject(std::string_view error_text);
    void answer(const CommandResult& result);

    // After the first answer the responder is spent and ignores further ones.
    bool answered() const { return !send_; }

private:
    void deliver(bool ok, std::string json_text);

    Send send_;
};

}  // namespace kestrune
