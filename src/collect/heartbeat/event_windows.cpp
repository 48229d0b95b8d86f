/*
 * Reads the channels one after another on a worker thread and passes the converted records to the
 * caller through a single slot. The worker fills a window, puts it in the slot and waits until
 * next() has emptied it before reading on. Channels that could not be opened or whose reading
 * ended travel in the same windows, so the caller learns of them in step with the records.
 */
#include "collect/heartbeat/event_windows.hpp"

#include <exception>
#include <utility>


namespace kestrune {

// std::ref is needed because std::thread copies its arguments. worker_ has to stay the last
// member, so that the state the thread uses is built before it starts; channels_ is const and can
// therefore be read by both threads without the lock.
EventWindows::EventWindows(platform::EventLogApi& api, std::vector<ChannelConfig> channels, std::size_t window_size)
    : channels_(std::move(channels)), worker_(&EventWindows::read_all, this, std::ref(api), window_size) {}

EventWindows::~EventWindows() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

Result<std::optional<EventWindow>> EventWindows::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ready_ || finished_; });
    if (!ready_) {
        if (failure_) return std::unexpected(*failure_);
        return std::nullopt;
    }
    // A moved-from optional still counts as filled, so the slot is emptied explicitly; the worker
    // waits for exactly that.
    std::optional<EventWindow> window = std::exchange(ready_, std::nullopt);
    changed_.notify_all();
    return window;
}

// Hands the window over and waits until it is taken, so that the next
// window is read while this one is written, never further ahead; false once
// stopped.
bool EventWindows::hand_over(EventWindow& window) {
    std::unique_lock lock(mutex_);
    if (stopping_) return false;
    // The slot is empty here, because the previous call returned true only after its window was
    // taken. The caller gets a fresh window back to fill.
    ready_ = std::exchange(window, EventWindow{});
    changed_.notify_all();
    changed_.wait(lock, [&] { return !ready_ || stopping_; });
    return !stopping_;
}

void EventWindows::finish(std::optional<Error> failure) {
    std::lock_guard lock(mutex_);
    finished_ = true;
    failure_ = std::move(failure);
    changed_.notify_all();
}

void EventWindows::read_all(platform::EventLogApi& api, std::size_t window_size) try {
    EventWindow window;
    window.records.reserve(window_size);
    for (std::uint32_t source = 0; source < channels_.size(); ++source) {
        const ChannelConfig& channel = channels_[source];
        auto reader = ChannelEventReader::open(api, channel.channel_name, channel.hwm_record);
        if (!reader) {
            window.unqueryable.push_back(source);
            continue;
        }
        while (true) {
            auto text = reader->next();
            if (!text) {  // a failed batch ends this channel's read for this pass
                window.ended.push_back({source, std::move(text.error())});
                break;
            }
            if (!*text) {
                window.ended.push_back({source, std::nullopt});
                break;
            }
            auto record = convert_event_xml(std::move(**text));
            if (!record) continue;
            window.records.push_back(SourcedRecord{std::move(*record), source});
            if (window.records.size() == window_size) {
                if (!hand_over(window)) return finish(std::nullopt);
                window.records.reserve(window_size);
            }
        }
    }
    // Notes alone are worth a window: if a channel ends right after a record that filled one, its
    // end is noted in the next, which may hold no records at all.
    const bool noted = !window.unqueryable.empty() || !window.ended.empty();
    if ((!window.records.empty() || noted) && !hand_over(window)) return finish(std::nullopt);
    finish(std::nullopt);
} catch (const std::exception& broken) {
    finish(Error(broken.what()));
}

}  // namespace kestrune
