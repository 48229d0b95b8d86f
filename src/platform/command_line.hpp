// The one command-line text that Windows' standard argument parsing turns
// back into the program name and the same arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrune::platform {

// The program name in double quotes, then each argument after one blank:
// quoted when empty or holding a blank or tab, a backslash before every inner
// double quote, and backslashes doubled where the parser would read them as
// escapes.
std::string build_command_line(std::string_view program, const std::vector<std::string>& arguments);

}  // namespace kestrune::platform
