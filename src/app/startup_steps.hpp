// The start-up hook's steps as the product wires them.
#pragma once

#include "app/startup.hpp"

namespace kestrune {

// The update check takes its endpoints, key and running version from `context`.
StartupSteps production_startup_steps(const AppContext& context);

}  // namespace kestrune
