// Building, syncing and writing back the list of channels the collector reads.
#pragma once

#include <vector>

#include "collect/event_channels/channel_config.hpp"
#include "core/result.hpp"
#include "platform/event_log.hpp"

namespace kestrune {

// One clean entry per row; a later row of the same name wins.
EventChannelList collect_channel_map(std::vector<ChannelRow> rows);

// The dirty entries as rows.
std::vector<ChannelRow> collect_channel_entries(const EventChannelList& list);

// Writes the dirty entries and then makes the list equal the table (every
// entry clean). Without dirty entries nothing is touched. On an error the
// list stays as it was, dirty flags included.
Status reconcile_channel_configs(EventChannelList& list);

// The system's channels, each active with mark 0, written over any rows of
// the same names; the list then equals the whole table.
Result<EventChannelList> sync_channel_list(platform::EventLogApi& api);

// The table's rows, or (when they cannot be read or there are none) the
// system's channels; never an empty list.
Result<EventChannelList> load_channel_list(platform::EventLogApi& api);

// The list the collection thread starts with. Falls back once more to the
// system's channels (with a line on standard error). The error is the line
// the collection thread writes before it ends: "No channels found in system
// or database. Hard-failing as configured." or "Failed to initialize
// channel list: {error}".
Result<EventChannelList> init_channel_list(platform::EventLogApi& api);

// The hourly write-back of entries left dirty; never asks the system.
Status refresh_shared_channel_list(SharedEventChannelList& shared);

}  // namespace kestrune
