#include "core/after_burst.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

using namespace std::chrono_literals;

// Counts the action's runs and lets the test wait for a number of them.
class Runs {
public:
    void add() {
        {
            std::lock_guard lock(mutex_);
            ++count_;
        }
        changed_.notify_all();
    }
    // Waits for `wanted` runs, at most a bound no machine reaches.
    int wait_for(int wanted) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 60s, [&] { return count_ >= wanted; });
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

TEST(AfterBurst, FollowsEachBurstOnceWhenItIsOver) {
    Runs runs;
    AfterBurst after(20ms, 1h, [&] { runs.add(); });
    for (int i = 0; i < 5; ++i) after.note();
    EXPECT_EQ(runs.wait_for(1), 1);
    after.note();  // the next burst
    EXPECT_EQ(runs.wait_for(2), 2);
}

// Work that never pauses for the quiet time is still followed, at the
// longest delay after the first note not yet followed.
TEST(AfterBurst, SteadyWorkIsFollowedAtTheLongestDelay) {
    Runs runs;
    AfterBurst after(1h, 20ms, [&] { runs.add(); });
    std::jthread steady([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            after.note();
            std::this_thread::sleep_for(1ms);
        }
    });
    EXPECT_GE(runs.wait_for(2), 2);
}

}  // namespace
}  // namespace kestrune
