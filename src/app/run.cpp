/*
 * Prepares process-wide state, builds the configuration and the permissions, then runs the shell
 * and ends the process with the shell's result.
 */
#include <csignal>

#include "app/asset_table.hpp"
#include "app/permissions.hpp"
#include "app/startup.hpp"
#include "app/startup_steps.hpp"
#include "app/shell_dispatch.hpp"
#include "platform/end_process.hpp"
#include "platform/memory.hpp"
#include "database/spine/connection_setup.hpp"
#include "database/spine/memory_after_work.hpp"
#include "shell/run_shell.hpp"

namespace kestrune {

void run() {
#ifdef SIGPIPE  // Windows has no such signal
    // A write to a closed pipe or socket then fails with an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    platform::configure_heap();
    prepare_shell_process();
    // While the shell starts, so that storage set-up finds the keys ready.
    derive_database_keys_ahead();
    // Static, so that the setup lambda can use context without a capture and config can point to
    // permissions.
    static const AppContext context = build_app_context_on_startup_thread();
    static const AppPermissions permissions;
    ShellConfig config = shell_config(
        context, app_assets(), permissions, dispatch_shell_invocation,
        [](std::shared_ptr<AppControl> app) { return setup_app(std::move(app), production_startup_steps(context)); });
    config.after_large_message = release_memory_after_work;
    platform::end_process(run_shell(config));
}

}  // namespace kestrune
