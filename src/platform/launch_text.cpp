#include "platform/launch_text.hpp"

namespace kestrune::platform {

Status check_no_nul(const std::string& program, const std::vector<std::string>& arguments) {
    bool has_nul = program.find('\0') != std::string::npos;
    for (const std::string& argument : arguments)
        has_nul = has_nul || argument.find('\0') != std::string::npos;
    if (has_nul) return fail("nul byte found in provided data");
    return {};
}

std::string describe_os_error(std::string system_message, long code) {
    while (!system_message.empty() &&
           (system_message.back() == '\n' || system_message.back() == '\r' || system_message.back() == ' '))
        system_message.pop_back();
    return system_message + " (os error " + std::to_string(code) + ")";
}

}  // namespace kestrune::platform
