/*
 * Writes a launch answer as JSON text through an ordered object, because nlohmann's plain json
 * would sort the keys by name.
 */
#include "tools/command_output.hpp"

#include <nlohmann/json.hpp>

#include "core/json_text.hpp"

namespace kestrune::tools {

std::string command_output_json(const CommandOutput& output) {
    nlohmann::ordered_json json = {
        {"stdout", output.stdout_text},
        {"stderr", output.stderr_text},
        {"exit_code", output.exit_code},
    };
    return json_text(json);
}

}  // namespace kestrune::tools
