#include "core/task_runtime.hpp"

#include <atomic>
#include <future>
#include <latch>
#include <stdexcept>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

TEST(TaskRuntime, BlockingWorkGivesItsValueOrTheAbnormalEndText) {
    TaskRuntime runtime(1, 1);
    EXPECT_EQ(runtime.run_blocking([] { return 42; }), 42);
    auto thrown = runtime.run_blocking([]() -> int { throw std::runtime_error("boom"); });
    ASSERT_FALSE(thrown);
    EXPECT_EQ(thrown.error(), "task ended abnormally: boom");
    auto odd = runtime.run_blocking([]() -> int { throw 7; });
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error(), "task ended abnormally");
    // The pool's one thread survived both.
    EXPECT_EQ(runtime.run_blocking([] { return 1; }), 1);
}

TEST(TaskRuntime, TaskThatThrowsEndsOnlyItself) {
    TaskRuntime runtime(1, 1);
    std::promise<int> after;
    runtime.spawn([] { throw std::runtime_error("task"); });
    runtime.spawn([&] { after.set_value(5); });
    auto future = after.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(future.get(), 5);
}

TEST(ThreadPool, RunsEveryJobWithinItsBound) {
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    std::atomic<int> done{0};
    // Declared before the pool: the pool's destructor runs the queued jobs,
    // and they still wait on it.
    std::latch release(1);
    {
        ThreadPool pool(3);
        for (int i = 0; i < 12; ++i)
            pool.submit([&] {
                int now = ++running;
                for (int seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
                }
                release.wait();
                --running;
                ++done;
            });
        release.count_down();
    }  // the destructor runs what is queued
    EXPECT_EQ(done.load(), 12);
    EXPECT_LE(peak.load(), 3);
    EXPECT_GE(peak.load(), 1);
}

// A job that no thread takes by its deadline is answered then, while every
// thread is still busy, and never runs; jobs around it are not disturbed.
TEST(ThreadPool, JobStillQueuedAtItsDeadlineExpiresUnrun) {
    using namespace std::chrono_literals;
    using Clock = ThreadPool::Clock;
    std::latch release(1);
    std::promise<void> holding;
    std::promise<void> expired;
    std::atomic<bool> held_expired{false};
    std::atomic<bool> late_ran{false};
    std::atomic<bool> after_ran{false};
    {
        ThreadPool pool(1);
        pool.submit_until(
            Clock::now() + 1h,
            [&] {
                holding.set_value();
                release.wait();
            },
            [&] { held_expired = true; });
        holding.get_future().wait();  // the pool's one thread is taken
        pool.submit_until(Clock::now() + 50ms, [&] { late_ran = true; }, [&] { expired.set_value(); });
        pool.submit([&] { after_ran = true; });
        EXPECT_EQ(expired.get_future().wait_for(60s), std::future_status::ready)
            << "the overdue job waited for a thread";
        release.count_down();
    }  // the destructor runs what is still queued
    EXPECT_FALSE(late_ran);
    EXPECT_FALSE(held_expired);
    EXPECT_TRUE(after_ran);
}

}  // namespace
}  // namespace kestrune
