/*
 * Searches by std::string length, not as C strings, so a NUL in mid-text is found before c_str()
 * would cut it there.
 */
#include "platform/launch_text.hpp"

namespace kestrune::platform {

Status check_no_nul(const std::string& program, const std::vector<std::string>& arguments) {
    bool has_nul = program.find('\0') != std::string::npos;
    for (const std::string& argument : arguments)
        has_nul = has_nul || argument.find('\0') != std::string::npos;
    if (has_nul) return fail("nul byte found in provided data");
    return {};
}

}  // namespace kestrune::platform
