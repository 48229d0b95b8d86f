// The update check at every start: one pass of the updater whose only traces
// are its lines. "New version found: {version}" on standard output before
// the download; "Update check failed: {message}" on standard error for any
// failure, after which the application runs on as it was. A started
// installer ends the process with code 0.
#pragma once

#include <functional>
#include <string>

#include "app/app_context.hpp"
#include "app/update/updater.hpp"

namespace kestrune {

// The check itself, with the updater from `obtain_updater`.
void run_update_check(const std::function<Result<Updater>()>& obtain_updater);

// This system's HTTP clients (built once), installer start and end of the
// process; the error says why the clients could not be built.
Result<UpdaterServices> system_updater_services();

// Starts the check on the runtime's pool for blocking work, with this
// system's HTTP client and installer start, and returns at once.
void check_for_update_at_start(const UpdaterSettings& settings, const std::string& running_version);

}  // namespace kestrune
