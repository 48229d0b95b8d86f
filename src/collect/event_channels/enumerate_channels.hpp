// Asks the system for every event-log channel path.
#pragma once

#include <string>
#include <vector>

#include "core/result.hpp"
#include "platform/event_log.hpp"

namespace kestrune {

// The channel names in the system's order, or "Failed to open channel
// enumerator: {error}" / "Error enumerating channels: {error}".
Result<std::vector<std::string>> enumerate_channels(platform::EventLogApi& api);

}  // namespace kestrune
