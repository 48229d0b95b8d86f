// Building a command's handler from typed argument decoders and a body.
//
//   command(set_user_preference, string_arg("key"), string_arg("value"))
//
// The handler decodes the arguments one after another in the order given;
// the first that fails is the answer and the body does not run. Otherwise the
// body gets the decoded values and returns a CommandResult or CommandOutcome.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/command_outcome.hpp"
#include "app/invocation.hpp"
#include "core/json_decode.hpp"

namespace kestrune {

// Runs in the command's task; the invocation's `respond` is left to the caller.
using CommandHandler = std::function<CommandOutcome(Invocation&)>;

// The member `key` of the invocation's JSON arguments, or the reason it is
// not there (a raw byte payload, arguments that are not an object, no such
// member). A null member counts as present.
Decoded<const nlohmann::json*> find_json_argument(const Invocation& invocation, std::string_view key);

// A JSON argument decoded by `decode`, a function from the member's value to
// Decoded<T> whose error is the reason used in the argument error text.
template <class Decode>
auto json_arg(std::string key, Decode decode) {
    using Value = typename std::invoke_result_t<Decode&, const nlohmann::json&>::value_type;
    return [key = std::move(key), decode = std::move(decode)](const Invocation& invocation) -> Decoded<Value> {
        Decoded<const nlohmann::json*> member = find_json_argument(invocation, key);
        if (!member) return std::unexpected(invalid_argument_text(invocation.command, key, member.error()));
        Decoded<Value> value = decode(**member);
        if (!value) return std::unexpected(invalid_argument_text(invocation.command, key, value.error()));
        return value;
    };
}

// A JSON string argument.
inline auto string_arg(std::string key) { return json_arg(std::move(key), decode_string); }

// The calling window; never fails.
inline auto window_arg() {
    return [](const Invocation& invocation) -> Decoded<std::shared_ptr<WindowHandle>> { return invocation.window; };
}

// The application handle; never fails.
inline auto app_arg() {
    return [](const Invocation& invocation) -> Decoded<std::shared_ptr<AppHandle>> { return invocation.app; };
}

// When the page asked; never fails.
inline auto asked_at_arg() {
    return [](const Invocation& invocation) -> Decoded<std::chrono::steady_clock::time_point> {
        return invocation.asked_at;
    };
}

namespace detail {

template <class Body, class DecodedValues>
CommandOutcome call_body(const Invocation&, const Body& body, DecodedValues&& values) {
    return std::apply(body, std::forward<DecodedValues>(values));
}

template <class Body, class DecodedValues, class First, class... Rest>
CommandOutcome call_body(const Invocation& invocation, const Body& body, DecodedValues&& values, const First& first,
                         const Rest&... rest) {
    auto value = first(invocation);
    if (!value) return CommandResult(std::unexpected(std::move(value.error())));
    return call_body(invocation, body,
                     std::tuple_cat(std::forward<DecodedValues>(values), std::make_tuple(std::move(*value))), rest...);
}

}  // namespace detail

// A handler that decodes `args` in order and then runs `body` with their values.
template <class Body, class... Args>
CommandHandler command(Body body, Args... args) {
    return [body = std::move(body), ... args = std::move(args)](Invocation& invocation) -> CommandOutcome {
        return detail::call_body(invocation, body, std::tuple<>(), args...);
    };
}

}  // namespace kestrune
