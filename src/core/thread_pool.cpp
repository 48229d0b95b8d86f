#include "core/thread_pool.hpp"

#include <algorithm>

namespace kestrune {

ThreadPool::ThreadPool(std::size_t max_threads) : max_threads_(std::max<std::size_t>(max_threads, 1)) {}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void ThreadPool::submit(std::move_only_function<void()> job) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
    // Every idle thread will take one queued job; start another only when
    // the queue outgrows them.
    if (queue_.size() > idle_ && threads_.size() < max_threads_)
        threads_.emplace_back([this] { run(); });
    else
        wake_.notify_one();
}

void ThreadPool::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (queue_.empty()) return;  // stopping, and nothing left to run
        auto job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        try {
            job();
        } catch (...) {
            // The job's owner reports its own failures; the thread lives on.
        }
        job = nullptr;  // release what the job holds outside the lock
        lock.lock();
    }
}

}  // namespace kestrune
