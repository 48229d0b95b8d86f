// One event-log pass: the new events of every active channel, masked,
// converted and upserted into event_logs, each channel's mark following the
// rows that are committed.
#pragma once

#include <cstddef>

#include "collect/event_channels/channel_config.hpp"
#include "collect/rows_stored.hpp"
#include "core/result.hpp"
#include "platform/event_log.hpp"

namespace kestrune {

inline constexpr std::size_t EVENT_CHUNK_SIZE = 5000;
inline constexpr int FAILED_PASSES_BEFORE_DEACTIVATION = 3;

// The events are read, converted and written in windows of EVENT_CHUNK_SIZE
// rows, one transaction each, so a pass holds a few windows whatever the
// size of the logs. After each commit the marks of the channels it covers
// move to the highest record committed. Rows are keyed by
// "{channel}_{record}", so a pass cut short anywhere is repeated by the next
// one without duplicates. A channel that cannot be queried is deactivated
// for good; one whose batch fails keeps what was read before it and is read
// on from there by the next pass. A batch that fails with the same error in
// FAILED_PASSES_BEFORE_DEACTIVATION passes in a row deactivates its channel
// too, with one line; a time-out never does (a slow log is read on), and a
// read to the end forgets the failures. After a pass that wrote, the memory
// it used goes back to the system, and `rows_stored` is told when a window
// was committed (a pass that fails later included).
Status run_heartbeat_pass(SharedEventChannelList& shared, platform::EventLogApi& api,
                          const RowsStored& rows_stored = {});

}  // namespace kestrune
