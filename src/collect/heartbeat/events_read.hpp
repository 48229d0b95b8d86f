// Reads the events of one channel above its high-water mark, each rendered
// as XML text.
#pragma once

#include <cstdint>
#include <expected>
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
};

// "*[System[EventRecordID > {mark}]]"
std::string event_query_xpath(std::int64_t mark);

// The events above the channel's mark. A failed render skips that event with
// a line on standard error; a failed query or batch fails the whole read.
std::expected<ChannelEvents, ChannelReadError> read_channel_events(platform::EventLogApi& api,
                                                                   const ChannelConfig& channel);

}  // namespace kestrune
