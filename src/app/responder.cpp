/*
 * Every answer ends in deliver(), which uses up the send function, so later answers are dropped.
 */
#include "app/responder.hpp"

#include <utility>

#include "core/json_text.hpp"

namespace kestrune {

void Responder::resolve(const nlohmann::json& value) { deliver(true, json_text(value)); }

void Responder::reject(std::string_view error_text) { deliver(false, json_text(nlohmann::json(error_text))); }

void Responder::answer(const CommandResult& result) {
    if (result)
        resolve(*result);
    else
        reject(result.error());
}

void Responder::deliver(bool ok, std::string text) {
    if (!send_) return;
    auto send = std::move(send_);
    // A moved-from function has an unspecified state; this reset makes answered() true before send
    // runs.
    send_ = nullptr;
    send(ok, std::move(text));
}

}  // namespace kestrune
