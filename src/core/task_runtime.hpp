// The asynchronous runtime: a fixed set of worker threads for short tasks
// (one per command invocation) and a separate, bounded pool for blocking
// work such as database queries. A task or blocking job that ends by an
// exception never ends the process.
#pragma once

#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <future>
#include <string>
#include <type_traits>
#include <utility>

#include "core/thread_pool.hpp"

namespace kestrune {

// The runtime's text for work that ended by an exception instead of returning.
std::string abnormal_end_text(std::exception_ptr error);

// Runs `work` and gives its value, or the abnormal-end text if it threw.
template <class Work>
auto catch_abnormal_end(Work& work) -> std::expected<std::invoke_result_t<Work&>, std::string> {
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
            work();
            return {};
        } else {
            return work();
        }
    } catch (...) {
        return std::unexpected(abnormal_end_text(std::current_exception()));
    }
}

class TaskRuntime {
public:
    TaskRuntime(std::size_t workers, std::size_t max_blocking_threads);

    // The process-wide runtime, created on first use and never torn down.
    static TaskRuntime& shared();

    // Runs `task` on a worker thread.
    void spawn(std::move_only_function<void()> task) { workers_.submit(std::move(task)); }

    // Runs `work` on the blocking pool and hands `done`, on that same thread,
    // the work's value or the abnormal-end text.
    template <class Work, class Done>
    void spawn_blocking(Work work, Done done) {
        blocking_.submit([work = std::move(work), done = std::move(done)]() mutable { done(catch_abnormal_end(work)); });
    }

    // As spawn_blocking, for work that must have a thread of the pool by
    // `deadline`: work still queued then never runs, and `overdue` runs
    // instead, at the deadline, whatever the pool's threads are doing.
    template <class Work, class Done, class Overdue>
    void spawn_blocking_until(ThreadPool::Clock::time_point deadline, Work work, Done done, Overdue overdue) {
        blocking_.submit_until(
            deadline, [work = std::move(work), done = std::move(done)]() mutable { done(catch_abnormal_end(work)); },
            std::move(overdue));
    }

    // Runs `work` on the blocking pool and waits for it on the calling thread.
    template <class Work>
    auto run_blocking(Work work) -> std::expected<std::invoke_result_t<Work&>, std::string> {
        using Outcome = std::expected<std::invoke_result_t<Work&>, std::string>;
        std::promise<Outcome> promise;
        auto future = promise.get_future();
        spawn_blocking(std::move(work), [&promise](Outcome outcome) { promise.set_value(std::move(outcome)); });
        return future.get();
    }

private:
    // Members end in reverse order: the workers drain first, since their
    // tasks may still hand work to the blocking pool.
    ThreadPool blocking_;
    ThreadPool workers_;
};

}  // namespace kestrune
