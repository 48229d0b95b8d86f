// A bounded set of threads that run queued jobs. Threads start on demand, one
// at a time while every running thread is busy, up to the bound. A job that
// throws ends only itself: the thread catches everything and goes on.
#pragma once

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
    explicit ThreadPool(std::size_t max_threads);
    // Runs every job already queued, then joins the threads.
    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void submit(std::move_only_function<void()> job);

private:
    void run();

    const std::size_t max_threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::move_only_function<void()>> queue_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace kestrune
