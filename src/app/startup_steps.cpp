#include "app/startup_steps.hpp"

namespace kestrune {

// Storage initialisation, the collection thread and the update check join
// here as their subsystems land.
StartupSteps production_startup_steps() { return {}; }

}  // namespace kestrune
