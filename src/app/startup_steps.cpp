#include "app/startup_steps.hpp"

#include "collect/start_collection.hpp"
#include "database/init_database.hpp"

namespace kestrune {

// The update check joins here when its subsystem lands.
StartupSteps production_startup_steps() {
    StartupSteps steps;
    steps.init_database = init_database;
    steps.spawn_collection_thread = start_collection_thread;
    return steps;
}

}  // namespace kestrune
