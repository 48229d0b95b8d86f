#include "app/startup_steps.hpp"

#include "database/init_database.hpp"

namespace kestrune {

// The collection thread and the update check join here as their subsystems land.
StartupSteps production_startup_steps() {
    StartupSteps steps;
    steps.init_database = init_database;
    return steps;
}

}  // namespace kestrune
