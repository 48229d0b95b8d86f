/*
 * Runs queued jobs on threads started as demand grows, with one extra timer thread for jobs that
 * have a deadline. Both kinds of submission meet in enqueue; from there a job leaves the queue
 * either through run, which executes it, or through expire_overdue, which runs its substitute. One
 * mutex guards the queue, the counters and the stop flag, and it is released while a job or
 * substitute runs, so that these may submit more work.
 */
#include "core/thread_pool.hpp"

#include <algorithm>
#include <utility>

namespace kestrune {

namespace {

void run_caught(std::move_only_function<void()>& work) {
    try {
        work();
    } catch (...) {
        // The work's owner reports its own failures; the thread lives on.
    }
}

}  // namespace

ThreadPool::ThreadPool(std::size_t max_threads) : max_threads_(std::max<std::size_t>(max_threads, 1)) {}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Woken threads leave run only once the queue is empty, so they need the mutex again; it is
    // released before the joins.
    wake_.notify_all();
    timer_wake_.notify_all();
    for (auto& thread : threads_) thread.join();
    if (timer_.joinable()) timer_.join();
}

void ThreadPool::submit(std::move_only_function<void()> job) { enqueue(Queued{std::move(job)}); }

void ThreadPool::submit_until(Clock::time_point deadline, std::move_only_function<void()> job,
                              std::move_only_function<void()> expire) {
    enqueue(Queued{std::move(job), deadline, std::move(expire)});
}

void ThreadPool::enqueue(Queued queued) {
    std::lock_guard lock(mutex_);
    if (queued.deadline != Clock::time_point::max()) {
        ++with_deadline_;
        // The new timer thread blocks on the mutex held here, so its first scan already sees the
        // job pushed below.
        if (!timer_.joinable()) timer_ = std::thread([this] { expire_overdue(); });
        timer_wake_.notify_one();
    }
    queue_.push_back(std::move(queued));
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
        // A notified thread still counts as idle until it holds the lock again, and its job is
        // still in the queue, so enqueue compares matching numbers: with two idle threads, a third
        // queued job starts a new one.
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (queue_.empty()) return;  // stopping, and nothing left to run
        Queued queued = std::move(queue_.front());
        queue_.pop_front();
        if (queued.deadline != Clock::time_point::max()) --with_deadline_;
        lock.unlock();
        run_caught(queued.job);
        queued = Queued{};  // release what the job holds outside the lock
        lock.lock();
    }
}

void ThreadPool::expire_overdue() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const auto now = Clock::now();
        auto next = Clock::time_point::max();
        std::vector<Queued> overdue;
        std::size_t seen = 0;
        // with_deadline_ equals the number of queued jobs with a deadline, so the scan can stop
        // once it has met them all.
        for (auto it = queue_.begin(); seen < with_deadline_ && it != queue_.end();) {
            if (it->deadline == Clock::time_point::max()) {
                ++it;
                continue;
            }
            ++seen;
            if (it->deadline <= now) {
                overdue.push_back(std::move(*it));
                it = queue_.erase(it);
            } else {
                next = std::min(next, it->deadline);
                ++it;
            }
        }
        if (!overdue.empty()) {
            with_deadline_ -= overdue.size();
            lock.unlock();
            for (Queued& queued : overdue) run_caught(queued.expire);
            overdue.clear();
            lock.lock();
            // The queue may have changed while the lock was released, so next is stale and must be
            // computed again before waiting.
            continue;
        }
        if (next == Clock::time_point::max())
            timer_wake_.wait(lock);
        else
            timer_wake_.wait_until(lock, next);
    }
}

}  // namespace kestrune
