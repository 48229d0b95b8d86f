// The rows of event_log_channels, read and written through the table's pool.
#pragma once

#include <vector>

#include "collect/event_channels/channel_config.hpp"
#include "core/result.hpp"

namespace kestrune {

inline constexpr std::string_view kChannelTable = "event_log_channels";

// Every row, in the database's order.
Result<std::vector<ChannelRow>> load_channel_configs();

// Writes the rows in one transaction: all of them or none.
Status upsert_channel_configs(const std::vector<ChannelRow>& rows);

}  // namespace kestrune
