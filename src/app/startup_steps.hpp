// The start-up hook's steps as the product wires them.
#pragma once

#include "app/startup.hpp"

namespace kestrune {

StartupSteps production_startup_steps();

}  // namespace kestrune
