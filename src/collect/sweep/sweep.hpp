// The inventory sweep: devices, services, scheduled tasks and startup
// programs, each collected and written into its own table.
#pragma once

#include <chrono>
#include <string>

#include "collect/rows_stored.hpp"
#include "core/result.hpp"
#include "platform/devices.hpp"
#include "platform/services.hpp"
#include "platform/startup_sources.hpp"
#include "platform/tasks.hpp"

namespace kestrune {

struct InventorySources {
    platform::DeviceApi& devices;
    platform::ServiceControlApi& services;
    platform::TaskSchedulerApi& tasks;
    platform::StartupSources& startup;
};

// Runs the four blocks in order. A block whose pool or connection is not to
// be had is skipped; a collector's error counts as an empty list; a writer's
// error is one line on standard error. Ends with the completion line on
// standard output, tells `rows_stored` when a block stored rows, and always
// succeeds.
Status run_sweep(InventorySources& sources, const RowsStored& rows_stored = {});

// The sweep over this machine.
Status run_sweep(const RowsStored& rows_stored = {});

// "[Sweep] Completed in 2.5000s"
std::string sweep_completed_line(std::chrono::steady_clock::duration elapsed);

}  // namespace kestrune
