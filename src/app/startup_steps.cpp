#include "app/startup_steps.hpp"

#include "app/update/check_for_update_at_start.hpp"
#include "collect/start_collection.hpp"
#include "database/spine/init_database.hpp"

namespace kestrune {

StartupSteps production_startup_steps(const AppContext& context) {
    StartupSteps steps;
    steps.init_database = init_database;
    // Pages show what collection stores: each stored pass or sweep asks them to look again.
    steps.spawn_collection_thread = [](std::shared_ptr<AppControl> app) {
        start_collection_thread([app] { app->emit("database-changed", "null"); });
    };
    // The check needs nothing of the running application: it ends the process itself.
    steps.check_for_update_at_start = [&context](std::shared_ptr<AppControl>) {
        check_for_update_at_start(context.updater, context.identity.version);
    };
    return steps;
}

}  // namespace kestrune
