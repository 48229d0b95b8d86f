/*
 * Binds the collection scheduler's jobs to this machine and runs them on a detached thread. The
 * jobs are closures over one shared state: the first fills the channel list, and the event-log
 * pass and the write-back use it unchecked, so neither may run before the first has succeeded.
 */
#include "collect/start_collection.hpp"

#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "collect/data_folder_check.hpp"
#include "collect/event_channels/channel_list.hpp"
#include "collect/heartbeat/event_log_pass.hpp"
#include "collect/sweep/sweep.hpp"
#include "platform/end_process.hpp"
#include "database/alerts/event_pass_starts.hpp"
#include "platform/event_log.hpp"
#include "platform/os_error_text.hpp"

namespace kestrune {

CollectionJobs machine_collection_jobs(RowsStored rows_stored) {
    struct State {
        std::unique_ptr<platform::EventLogApi> event_log = platform::make_event_log();
        std::optional<SharedEventChannelList> channels;
    };
    // Shared because the closures outlive this function; the event log stays open until the last
    // of them is gone.
    auto state = std::make_shared<State>();
    return {
        [state]() -> Status {
            auto list = init_channel_list(*state->event_log);
            if (!list) return fail(list.error());
            state->channels.emplace(std::move(*list));
            return {};
        },
        [state, rows_stored]() -> Status {
            if (auto folder = require_data_folder(); !folder) return folder;
            // Comes after the folder check, so a pass refused there records no start.
            event_pass_starts().record(std::chrono::system_clock::now());
            return run_heartbeat_pass(*state->channels, *state->event_log, rows_stored);
        },
        [rows_stored]() -> Status {
            if (auto folder = require_data_folder(); !folder) return folder;
            return run_sweep(rows_stored);
        },
        [state] { return refresh_shared_channel_list(*state->channels); },
    };
}

void start_collection_thread(RowsStored rows_stored) {
    try {
        // The callback is moved into the thread, which outlives this call and so must not refer to
        // its parameter.
        std::thread([rows_stored = std::move(rows_stored)] {
            // Nothing may leave the thread: an escaping exception would end the process.
            try {
                // The jobs are built here, so the event log is also opened on the collection
                // thread and inside the catch.
                collection_scheduler_loop(machine_collection_jobs(rows_stored), steady_scheduler_clock());
            } catch (...) {
            }
        }).detach();
    } catch (const std::system_error& error) {
        // A program that cannot collect has nothing to show: a fatal stop,
        // before the update check starts.
        const std::string reason = platform::describe_os_error(error.code().message(), error.code().value());
        std::fprintf(stderr, "failed to spawn thread: %s\n", reason.c_str());
        platform::end_process(101);
    }
}

}  // namespace kestrune
