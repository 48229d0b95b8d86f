// Process start-up: the configuration, the shell and the start-up hook.
#pragma once

#include <functional>
#include <memory>

#include "app/app_context.hpp"
#include "app/asset_table.hpp"
#include "core/result.hpp"
#include "shell/invocation.hpp"
#include "shell/shell_config.hpp"
#include "shell/window_control.hpp"

namespace kestrune {

// The steps of the start-up hook, in the order they run.
struct StartupSteps {
    std::function<Status()> init_database;
    std::function<void(std::shared_ptr<AppControl>)> spawn_collection_thread;
    std::function<void(std::shared_ptr<AppControl>)> check_for_update_at_start;
};

// The hook: storage first; only when it succeeds the collection thread, then
// the update check. A storage failure writes "Startup failed: {message}" (the
// top-level message alone) and is returned.
Status setup_app(std::shared_ptr<AppControl> application, const StartupSteps& steps);

// Builds the configuration on a thread with an 8 MiB stack and waits for it.
// Exits with 101 when the thread cannot be created or the build fails.
AppContext build_app_context_on_startup_thread();

// The shell's view of the configuration, serving the given asset table.
ShellConfig shell_config(const AppContext& context, const AssetTable& assets,
                         const CommandPermissions& permissions, InvokeHandler invoke,
                         std::function<Status(std::shared_ptr<AppControl>)> setup);

// The process: never returns; ends with fflush and _Exit.
[[noreturn]] void run();

}  // namespace kestrune
