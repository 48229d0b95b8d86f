// Reads and converts a pass's events on a thread of its own and hands them
// out in windows, so that the next window is read while the current one is
// written. The reading waits while a finished window waits, so a pass holds
// two windows at most (one written, one read), whatever the size of the logs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "collect/event_channels/channel_config.hpp"
#include "collect/heartbeat/events_conv.hpp"
#include "collect/heartbeat/events_read.hpp"
#include "core/result.hpp"
#include "platform/event_log.hpp"

namespace kestrune {

// A record with the channel it was read from (an index into the channels).
struct SourcedRecord {
    EventLogRecord record;
    std::uint32_t source = 0;
};

struct EventWindow {
    // Channel by channel in the given order, each in ascending record order.
    std::vector<SourcedRecord> records;
    // Channels met since the previous window whose query failed.
    std::vector<std::uint32_t> unqueryable;
    // Channels whose reading ended since the previous window: at their end,
    // or at a failed batch, with its error.
    struct ReadEnd {
        std::uint32_t source = 0;
        std::optional<ChannelReadError> failure;
    };
    std::vector<ReadEnd> ended;
};

class EventWindows {
public:
    // Reads each channel above its mark, in the given order. Every window but
    // the last holds exactly `window_size` records; documents that do not
    // convert are dropped. A channel whose batch fails keeps what was read
    // before it; the rest waits for the next pass. The reading uses `api`
    // until this object is gone.
    EventWindows(platform::EventLogApi& api, std::vector<ChannelConfig> channels, std::size_t window_size);
    EventWindows(const EventWindows&) = delete;
    EventWindows& operator=(const EventWindows&) = delete;
    ~EventWindows();  // stops the reading and waits for it

    const std::vector<ChannelConfig>& channels() const { return channels_; }

    // The next window, or nothing when everything was handed out; an error
    // when the reading itself broke down (out of memory, say).
    Result<std::optional<EventWindow>> next();

private:
    void read_all(platform::EventLogApi& api, std::size_t window_size);
    bool hand_over(EventWindow& window);
    void finish(std::optional<Error> failure);

    const std::vector<ChannelConfig> channels_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<EventWindow> ready_;
    bool finished_ = false;
    bool stopping_ = false;
    std::optional<Error> failure_;
    std::thread worker_;
};

}  // namespace kestrune
