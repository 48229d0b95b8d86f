// The four writers of a sweep: each upserts its whole list in one
// transaction, every row stamped with the one local time of the call, every
// text cut to what the store keeps (database/spine/stored_text.hpp).
#pragma once

#include <vector>

#include "collect/sweep/devices_read.hpp"
#include "collect/sweep/services_read.hpp"
#include "collect/sweep/startup_read.hpp"
#include "collect/sweep/tasks_read.hpp"
#include "core/result.hpp"
#include "database/spine/connection.hpp"

namespace kestrune {

// An empty list writes nothing. A failed row rolls the whole call back and
// returns that row's error; a failed commit returns the writer's commit
// text with the database error as its cause.
Status save_devices(Connection& connection, const std::vector<DeviceDriver>& devices);
Status save_services(Connection& connection, const std::vector<ServiceEntry>& services);
Status save_tasks(Connection& connection, const std::vector<ScheduledTask>& tasks);
Status save_startup_items(Connection& connection, const std::vector<StartupApp>& apps);

}  // namespace kestrune
