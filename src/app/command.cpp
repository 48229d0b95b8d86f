/*
 * Finds one named argument of a command: a raw byte payload is refused here with its own text, and
 * JSON arguments go on to find_argument_member.
 */
#include "app/command.hpp"

#include <fmt/format.h>

namespace kestrune {

Decoded<const nlohmann::json*> find_json_argument(const Invocation& invocation, std::string_view key) {
    const auto* arguments = std::get_if<nlohmann::json>(&invocation.arguments);
    if (!arguments)
        return std::unexpected(fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                           invocation.command, key));
    return find_argument_member(*arguments, invocation.command, key);
}

}  // namespace kestrune
