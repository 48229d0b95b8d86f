#include "collect/start_collection.hpp"

#include <memory>
#include <optional>
#include <thread>

#include "collect/event_channels/channel_list.hpp"
#include "collect/heartbeat/event_log_pass.hpp"
#include "collect/sweep/sweep.hpp"
#include "platform/event_log.hpp"

namespace kestrune {

CollectionJobs machine_collection_jobs() {
    struct State {
        std::unique_ptr<platform::EventLogApi> event_log = platform::make_event_log();
        std::optional<SharedEventChannelList> channels;
    };
    auto state = std::make_shared<State>();
    return {
        [state]() -> Status {
            auto list = init_channel_list(*state->event_log);
            if (!list) return fail(list.error());
            state->channels.emplace(std::move(*list));
            return {};
        },
        [state] { return run_heartbeat_pass(*state->channels, *state->event_log); },
        [] { return run_sweep(); },
        [state] { return refresh_shared_channel_list(*state->channels); },
    };
}

void start_collection_thread() {
    std::thread([] {
        // Nothing may leave the thread: an escaping exception would end the process.
        try {
            collection_scheduler_loop(machine_collection_jobs(), steady_scheduler_clock());
        } catch (...) {
        }
    }).detach();
}

}  // namespace kestrune
