/*
 * Checks when collection_scheduler_loop starts its jobs, what it prints about failures and when it
 * returns, without any real waiting. A test builds a Timeline and hands its clock and its
 * recording jobs to the loop, which runs until simulated time reaches the horizon or the channel
 * list cannot be built. Sleeps and job durations advance the same `now`, so start times come out
 * as exact seconds and can be compared with literals.
 */
#include "collect/collection_thread.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrune {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A clock that only moves when the loop sleeps or a job takes time, and a log
// of when each job started, in seconds since the thread started.
struct Timeline {
    Clock::time_point start{};
    Clock::time_point now = start;
    std::chrono::seconds horizon{4000};
    std::vector<Clock::duration> sleeps;
    std::vector<std::pair<std::string, long>> runs;

    long seconds() const { return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(now - start).count()); }

    // The three callables tell the time, sleep, and say whether to go on. They capture `this`, so
    // the Timeline must stay in place until the loop returns. The last one ends a run: with a
    // horizon of 35 s it turns false as soon as `now` reaches 35.
    SchedulerClock clock() {
        return {[this] { return now; },
                [this](Clock::duration d) {
                    sleeps.push_back(d);
                    now += d;
                },
                [this] { return now - start < horizon; }};
    }

    // The start is logged before `now` advances: a 10 s pass begun at 5 is logged at 5 and leaves
    // the clock at 15.
    std::function<Status()> job(std::string name, Clock::duration takes = 0s, Status result = {}) {
        return [this, name, takes, result] {
            runs.emplace_back(name, seconds());
            now += takes;
            return result;
        };
    }

    std::vector<long> starts_of(const std::string& name) const {
        std::vector<long> starts;
        for (const auto& [job, at] : runs)
            if (job == name) starts.push_back(at);
        return starts;
    }
};

// Gives jobs that all succeed; tests replace single members to add durations or failures.
// `list_takes` moves the clock inside the list job and so shifts what is scheduled after it.
CollectionJobs jobs_on(Timeline& t, Clock::duration list_takes = 0s) {
    return {[&t, list_takes] {
                t.runs.emplace_back("init", t.seconds());
                t.now += list_takes;
                return Status{};
            },
            t.job("pass"), t.job("sweep"), t.job("refresh")};
}

TEST(CollectionThread, FirstPassAndSweepFollowTheStartDelayAndTheListRefreshAnHourLater) {
    Timeline t;
    // The list is built from 5 to 7, so later times count from 7: the next pass at 7 + 30 = 37,
    // the next sweep at 7 + 300 = 307, the refresh at 7 + 3600 = 3607.
    collection_scheduler_loop(jobs_on(t, 2s), t.clock());
    ASSERT_GE(t.runs.size(), 3u);
    EXPECT_EQ(t.runs[0], std::make_pair(std::string("init"), 5L));
    EXPECT_EQ(t.runs[1], std::make_pair(std::string("pass"), 7L));
    EXPECT_EQ(t.runs[2], std::make_pair(std::string("sweep"), 7L));
    EXPECT_THAT(t.starts_of("refresh"), testing::ElementsAre(3607));
    EXPECT_EQ(t.starts_of("sweep").at(1), 307);
    EXPECT_EQ(t.starts_of("pass").at(1), 37);
}

TEST(CollectionThread, JobsDueTogetherRunAsPassSweepRefresh) {
    Timeline t;
    collection_scheduler_loop(jobs_on(t), t.clock());
    // At 3605 s all three are due: an hour after the list, 120 passes and 12 sweeps after the first.
    std::vector<std::string> at_3605;
    for (const auto& [job, at] : t.runs)
        if (at == 3605) at_3605.push_back(job);
    EXPECT_THAT(at_3605, testing::ElementsAre("pass", "sweep", "refresh"));
}

TEST(CollectionThread, IntervalsCountFromTheEndOfTheLastRun) {
    Timeline t;
    t.horizon = 400s;
    CollectionJobs jobs = jobs_on(t);
    jobs.run_heartbeat_pass = t.job("pass", 10s);
    jobs.run_sweep = t.job("sweep", 50s);
    collection_scheduler_loop(jobs, t.clock());
    // Pass 5..15, sweep 15..65; the pass due at 45 waits for the sweep and
    // runs at 65, then 40 s after each start until the second sweep.
    EXPECT_THAT(t.starts_of("pass"), testing::ElementsAre(5, 65, 105, 145, 185, 225, 265, 305, 345));
    // The first sweep ends at 65, so the second is due 300 s later, at 365. It lasts until 415,
    // past the horizon, so the pass due at 385 is not run.
    EXPECT_THAT(t.starts_of("sweep"), testing::ElementsAre(15, 365));
}

TEST(CollectionThread, AFailingJobIsSaidWhenItStartsFailingAndWhenItWorksAgainAndKeepsItsSchedule) {
    Timeline t;
    t.horizon = 320s;
    CollectionJobs jobs = jobs_on(t);
    const Status locked = fail("Failed to upsert row into 'event_logs'", Error("database is locked"));
    // The second outcome repeats the first and prints nothing, the third has a new text and is
    // printed, the fourth prints the recovery, and the fifth is silent again.
    const std::vector<Status> passes = {locked, locked, fail("the data folder /data/Kestrune is gone"), {}, {}, locked};
    std::size_t next = 0;
    jobs.run_heartbeat_pass = [&] {
        t.runs.emplace_back("pass", t.seconds());
        // The index stops at the last entry, so passes six to eleven all return `locked`, and one
        // line covers them.
        return passes[std::min(next++, passes.size() - 1)];
    };
    jobs.run_sweep = [&t]() -> Status {
        t.runs.emplace_back("sweep", t.seconds());
        // A throw counts as a failure like a returned error. The sweep at 305 throws the same text
        // again and adds no line.
        throw std::runtime_error("boom");
    };
    testing::internal::CaptureStderr();
    collection_scheduler_loop(jobs, t.clock());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The event-log pass failed: Failed to upsert row into 'event_logs': database is locked\n"
              "The inventory sweep failed: ended abnormally: boom\n"
              "The event-log pass failed: the data folder /data/Kestrune is gone\n"
              "The event-log pass works again\n"
              "The event-log pass failed: Failed to upsert row into 'event_logs': database is locked\n");
    EXPECT_THAT(t.starts_of("pass"), testing::ElementsAre(5, 35, 65, 95, 125, 155, 185, 215, 245, 275, 305));
    EXPECT_THAT(t.starts_of("sweep"), testing::ElementsAre(5, 305));
}

TEST(CollectionThread, IdleCyclesOnlySleepOneSecond) {
    Timeline t;
    t.horizon = 35s;
    collection_scheduler_loop(jobs_on(t), t.clock());
    // One sleep of 5 s and thirty of 1 s bring the clock to 35, the horizon, so the pass due at 35
    // does not start.
    ASSERT_EQ(t.sleeps.size(), 31u);
    EXPECT_EQ(t.sleeps[0], START_DELAY);
    for (std::size_t i = 1; i < t.sleeps.size(); ++i) EXPECT_EQ(t.sleeps[i], IDLE_TICK);
    EXPECT_THAT(t.starts_of("pass"), testing::ElementsAre(5));
}

TEST(CollectionThread, AChannelListThatCannotBeBuiltEndsCollectionWithItsLine) {
    // A returned error is printed as it is, while an exception's text gets a prefix.
    const std::pair<std::function<Status()>, std::string> cases[] = {
        {[] { return Status(fail("No channels found in system or database. Hard-failing as configured.")); },
         "No channels found in system or database. Hard-failing as configured.\n"},
        {[]() -> Status { throw std::runtime_error("disk gone"); },
         "Failed to initialize channel list: disk gone\n"},
    };
    for (const auto& [init, line] : cases) {
        Timeline t;
        CollectionJobs jobs = jobs_on(t);
        jobs.init_channel_list = init;
        testing::internal::CaptureStderr();
        collection_scheduler_loop(jobs, t.clock());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
        EXPECT_TRUE(t.runs.empty());
        // Only the start delay has passed: the loop returned without another tick.
        EXPECT_EQ(t.seconds(), 5);
    }
}

}  // namespace
}  // namespace kestrune
