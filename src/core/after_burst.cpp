#include "core/after_burst.hpp"

#include <algorithm>
#include <utility>

namespace kestrune {

AfterBurst::AfterBurst(std::chrono::milliseconds quiet, std::chrono::milliseconds longest,
                       std::function<void()> action)
    : quiet_(quiet), longest_(longest), action_(std::move(action)), thread_([this] { run(); }) {}

AfterBurst::~AfterBurst() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void AfterBurst::note() {
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    last_ = now;
    if (pending_) return;  // the thread wakes at the earlier due time and looks again
    pending_ = true;
    first_ = now;
    wake_.notify_one();
}

void AfterBurst::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!pending_) {
            wake_.wait(lock);
            continue;
        }
        const auto due = std::min(last_ + quiet_, first_ + longest_);
        if (Clock::now() < due) {
            wake_.wait_until(lock, due);
            continue;
        }
        pending_ = false;
        lock.unlock();
        try {
            action_();
        } catch (...) {
            // The action reports its own failures; later bursts still get theirs.
        }
        lock.lock();
    }
}

}  // namespace kestrune
