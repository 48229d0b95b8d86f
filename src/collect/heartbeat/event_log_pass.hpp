// One event-log pass: the new events of every active channel, masked,
// converted and upserted into event_logs, then each channel's new mark.
#pragma once

#include <cstddef>

#include "collect/event_channels/channel_config.hpp"
#include "core/result.hpp"
#include "platform/event_log.hpp"

namespace kestrune {

inline constexpr std::size_t EVENT_CHUNK_SIZE = 5000;

// Rows are committed before marks move, and rows are keyed by
// "{channel}_{record}", so a pass cut short anywhere is repeated by the next
// one without duplicates. A channel that cannot be queried is deactivated
// for good; one whose batch fails is tried again next pass.
Status run_heartbeat_pass(SharedEventChannelList& shared, platform::EventLogApi& api);

}  // namespace kestrune
