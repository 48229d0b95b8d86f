// Checks shared by every process starter before anything is looked up.
#pragma once

#include <string>
#include <vector>

#include "core/result.hpp"

namespace kestrune::platform {

// A NUL character cannot travel in a command line or an argument vector.
Status check_no_nul(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace kestrune::platform
