// Reads the events of one channel above its high-water mark, each rendered
// as XML text.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "collect/event_channels/channel_config.hpp"
#include "core/result.hpp"
#include "platform/event_log.hpp"

namespace kestrune {

inline constexpr std::uint32_t EVENT_BATCH_SIZE = 64;
inline constexpr std::uint32_t EVENT_NEXT_TIMEOUT_MS = 2000;

struct ChannelEvents {
    std::string channel_name;
    std::vector<std::string> events;  // ascending record order; empty: nothing new
    std::int64_t hwm_record = 0;      // the mark the read started from
};

// Why a read failed: a channel that cannot be queried at all is gone for
// good, while a failed batch (a timeout, say) is worth another try.
struct ChannelReadError {
    enum class Stage { Query, Batch };
    Stage stage;
    Error error;
    std::uint32_t hresult = 0;  // the system's code for the failure
};

// "*[System[EventRecordID > {mark}]]"
std::string event_query_xpath(std::int64_t mark);

// One channel's events above a mark, handed out one at a time, so that a
// caller holds only what it has not yet passed on. Fetches `batch_size`
// handles at a time and closes each as soon as it is rendered.
class ChannelEventReader {
public:
    static std::expected<ChannelEventReader, ChannelReadError> open(platform::EventLogApi& api,
                                                                    std::string channel, std::int64_t mark,
                                                                    std::uint32_t batch_size = EVENT_BATCH_SIZE);

    // The next event's text, or nothing at the end of the channel. A failed
    // render skips that event with a line on standard error.
    std::expected<std::optional<std::string>, ChannelReadError> next();

private:
    ChannelEventReader(std::string channel, std::unique_ptr<platform::QueryHandle> query, std::uint32_t batch_size)
        : channel_(std::move(channel)), query_(std::move(query)), batch_size_(batch_size) {}

    std::string channel_;
    std::unique_ptr<platform::QueryHandle> query_;
    std::uint32_t batch_size_;
    std::vector<std::unique_ptr<platform::EventHandle>> batch_;
    std::size_t next_in_batch_ = 0;
    bool ended_ = false;
    std::vector<char16_t> buffer_;  // reused from event to event
};

// Every event above the channel's mark at once. A failed query or batch
// fails the whole read.
std::expected<ChannelEvents, ChannelReadError> read_channel_events(platform::EventLogApi& api,
                                                                   const ChannelConfig& channel);

}  // namespace kestrune
