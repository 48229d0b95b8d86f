/*
 * Runs the collection jobs one after another on the calling thread: it waits, builds the channel
 * list, then loops, starting each job once its own interval has passed. ScheduledJob stands
 * between the loop and a job and turns errors and exceptions into lines on standard error, so the
 * loop needs no failure handling. Time and sleep come from the SchedulerClock passed in, so the
 * loop can be driven by a clock other than the real one.
 */
#include "collect/collection_thread.hpp"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "core/print_line.hpp"

namespace kestrune {
namespace {

using Clock = std::chrono::steady_clock;

// The error with every cause after it.
std::string error_text(const Error& error) {
    std::string text = error.message;
    for (const Error* cause = error.cause.get(); cause; cause = cause->cause.get()) text += ": " + cause->message;
    return text;
}

// One job of the schedule. Nothing it returns or throws may end the thread.
// A failure is said once when the job starts failing (and again when it
// fails otherwise), with its causes, and the job's recovery once: a fault
// that lasts is neither silent nor repeated every 30 s.
class ScheduledJob {
public:
    // The job is held by reference, so the function passed in must outlive this object.
    ScheduledJob(std::string name, const std::function<Status()>& job) : name_(std::move(name)), job_(job) {}

    void run() {
        std::optional<std::string> failure;
        try {
            if (Status done = job_(); !done) failure = error_text(done.error());
        } catch (const std::exception& e) {
            failure = std::string("ended abnormally: ") + e.what();
        } catch (...) {
            failure = "ended abnormally";
        }
        // An unset failing_ differs from any failure, so the first one is said. Runs ending in A,
        // A, B, success print A, B and then the recovery.
        if (failure && failure != failing_) print_line(stderr, fmt::format("{} failed: {}", name_, *failure));
        if (!failure && failing_) print_line(stderr, fmt::format("{} works again", name_));
        // A success stores an empty value here, so the same fault is said anew if it comes back
        // later.
        failing_ = std::move(failure);
    }

private:
    std::string name_;
    const std::function<Status()>& job_;
    std::optional<std::string> failing_;  // the failure last said
};

bool due(const std::optional<Clock::time_point>& last_run, Clock::time_point now, Clock::duration interval) {
    // The bound is inclusive: with an interval of 30 s, a run that ended at 100 s is due at 130 s.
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
    // An exception becomes a failed status, so a throw and a returned error end the same way: one
    // line, then return.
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

    ScheduledJob pass("The event-log pass", jobs.run_heartbeat_pass);
    ScheduledJob sweep("The inventory sweep", jobs.run_sweep);
    ScheduledJob refresh("The channel-list refresh", jobs.refresh_shared_channel_list);
    std::optional<Clock::time_point> last_pass;
    std::optional<Clock::time_point> last_sweep;
    // The list was just built, so its first refresh waits a full interval; the pass and the sweep
    // have no last run and are due in the first cycle.
    std::optional<Clock::time_point> last_refresh = clock.now();
    while (clock.keep_running()) {
        const Clock::time_point now = clock.now();
        // All three are judged against one reading of the clock before any runs, so a job that
        // falls due during a long pass waits for the next cycle.
        const bool pass_due = due(last_pass, now, HEARTBEAT_INTERVAL);
        const bool sweep_due = due(last_sweep, now, SWEEP_INTERVAL);
        const bool refresh_due = due(last_refresh, now, CHANNEL_REFRESH_INTERVAL);
        if (!pass_due && !sweep_due && !refresh_due) {
            clock.sleep(IDLE_TICK);
            continue;
        }
        if (pass_due) {
            pass.run();
            // The clock is read again so that the interval counts from the end of the run: a pass
            // started at 0 s that takes 12 s is next due at 42 s.
            last_pass = clock.now();
        }
        if (sweep_due) {
            sweep.run();
            last_sweep = clock.now();
        }
        if (refresh_due) {
            refresh.run();
            last_refresh = clock.now();
        }
    }
}

}  // namespace kestrune
