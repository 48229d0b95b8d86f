#include "collect/collection_thread.hpp"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <thread>

#include "database/print_line.hpp"
#include "database/table_file_check.hpp"

namespace kestrune {
namespace {

using Clock = std::chrono::steady_clock;

// The error with every cause after it.
std::string error_text(const Error& error) {
    std::string text = error.message;
    for (const Error* cause = error.cause.get(); cause; cause = cause->cause.get()) text += ": " + cause->message;
    return text;
}

// Nothing a job returns or throws may end the thread. Failures are dropped,
// but one on a table whose file cannot be read is said at every run, so that
// a broken table does not go unnoticed while nothing is stored.
void run_job(const std::function<Status()>& job) {
    try {
        if (Status done = job(); !done && names_unreadable_table(done.error()))
            print_line(stderr, error_text(done.error()));
    } catch (...) {
    }
}

bool due(const std::optional<Clock::time_point>& last_run, Clock::time_point now, Clock::duration interval) {
    return !last_run || now - *last_run >= interval;
}

}  // namespace

SchedulerClock steady_scheduler_clock() {
    return {[] { return Clock::now(); }, [](Clock::duration d) { std::this_thread::sleep_for(d); },
            [] { return true; }};
}

void collection_scheduler_loop(const CollectionJobs& jobs, const SchedulerClock& clock) {
    clock.sleep(START_DELAY);

    Status list;
    try {
        list = jobs.init_channel_list();
    } catch (const std::exception& e) {
        list = fail(std::string("Failed to initialize channel list: ") + e.what());
    } catch (...) {
        list = fail("Failed to initialize channel list: unknown exception");
    }
    if (!list) {
        print_line(stderr, list.error().text());
        return;
    }

    std::optional<Clock::time_point> last_pass;
    std::optional<Clock::time_point> last_sweep;
    std::optional<Clock::time_point> last_refresh = clock.now();
    while (clock.keep_running()) {
        const Clock::time_point now = clock.now();
        const bool pass_due = due(last_pass, now, HEARTBEAT_INTERVAL);
        const bool sweep_due = due(last_sweep, now, SWEEP_INTERVAL);
        const bool refresh_due = due(last_refresh, now, CHANNEL_REFRESH_INTERVAL);
        if (!pass_due && !sweep_due && !refresh_due) {
            clock.sleep(IDLE_TICK);
            continue;
        }
        if (pass_due) {
            run_job(jobs.run_heartbeat_pass);
            last_pass = clock.now();
        }
        if (sweep_due) {
            run_job(jobs.run_sweep);
            last_sweep = clock.now();
        }
        if (refresh_due) {
            run_job(jobs.refresh_shared_channel_list);
            last_refresh = clock.now();
        }
    }
}

}  // namespace kestrune
