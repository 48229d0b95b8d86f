// A bounded set of threads that run queued jobs. Threads start on demand, one
// at a time while every running thread is busy, up to the bound. A job that
// throws ends only itself: the thread catches everything and goes on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrune {

class ThreadPool {
public:
    using Clock = std::chrono::steady_clock;

    explicit ThreadPool(std::size_t max_threads);
    // Runs every job already queued, then joins the threads.
    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void submit(std::move_only_function<void()> job);

    // Runs `job` if a thread takes it by `deadline`. Otherwise it is dropped
    // unrun and `expire` runs at the deadline, on a timer thread of the
    // pool's own: every thread of the pool may be busy for much longer.
    void submit_until(Clock::time_point deadline, std::move_only_function<void()> job,
                      std::move_only_function<void()> expire);

private:
    struct Queued {
        std::move_only_function<void()> job;
        Clock::time_point deadline = Clock::time_point::max();
        std::move_only_function<void()> expire = nullptr;  // runs instead of `job` once past the deadline
    };

    void enqueue(Queued queued);
    void run();
    void expire_overdue();

    const std::size_t max_threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable timer_wake_;
    std::deque<Queued> queue_;
    std::vector<std::thread> threads_;
    std::thread timer_;          // started with the first job that has a deadline
    std::size_t idle_ = 0;
    std::size_t with_deadline_ = 0;  // queued jobs that have one
    bool stopping_ = false;
};

}  // namespace kestrune
