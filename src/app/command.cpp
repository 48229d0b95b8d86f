#include "app/command.hpp"

#include <fmt/format.h>

namespace kestrune {

std::string invalid_argument_text(std::string_view command, std::string_view key, std::string_view reason) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

Decoded<const nlohmann::json*> find_json_argument(const Invocation& invocation, std::string_view key) {
    const auto* arguments = std::get_if<nlohmann::json>(&invocation.arguments);
    if (!arguments)
        return std::unexpected(fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                           invocation.command, key));
    if (arguments->is_object()) {
        auto member = arguments->find(key);
        if (member != arguments->end()) return &*member;
    }
    return std::unexpected(fmt::format("command {} missing required key {}", invocation.command, key));
}

}  // namespace kestrune
