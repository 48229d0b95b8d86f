// Finding a channel whose log began again: after a clear, or after the
// channel was deleted and created again, its record ids start over, so
// reading above the old mark would miss every new record until the ids
// passed it.
#pragma once

#include <cstdint>

#include "collect/event_channels/channel_config.hpp"
#include "platform/event_log.hpp"

namespace kestrune {

// The log began again when its newest record lies below the mark (an empty
// log has none), or when its oldest lies more than one above the mark, so
// that records after the mark were never read and are gone. A log that
// overwrote only records already read goes on. A mark of 0 reads
// everything anyway.
bool log_began_again(std::int64_t mark, const platform::LogInfo& log);

// Whether the channel is to be read from its oldest record in this pass; if
// so, says it in one line naming the channel. A log whose numbers cannot be
// read is read above its mark, as before.
bool read_again_from_start(platform::EventLogApi& api, const ChannelConfig& channel);

}  // namespace kestrune
