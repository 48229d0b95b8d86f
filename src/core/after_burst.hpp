// Runs an action once after each burst of work: `note` marks the end of a
// piece of work, and the action follows when `quiet` has passed since the
// last note, or `longest` since the first one not yet acted on, so a steady
// stream of work is still followed now and then. The action runs on a thread
// of its own, never inside `note`.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kestrune {

class AfterBurst {
public:
    AfterBurst(std::chrono::milliseconds quiet, std::chrono::milliseconds longest, std::function<void()> action);
    AfterBurst(const AfterBurst&) = delete;
    AfterBurst& operator=(const AfterBurst&) = delete;
    // A burst still pending is dropped.
    ~AfterBurst();

    void note();

private:
    using Clock = std::chrono::steady_clock;
    void run();

    const std::chrono::milliseconds quiet_;
    const std::chrono::milliseconds longest_;
    const std::function<void()> action_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = false;
    bool stopping_ = false;
    Clock::time_point first_;
    Clock::time_point last_;
    std::thread thread_;  // last: starts once the rest is ready
};

}  // namespace kestrune
