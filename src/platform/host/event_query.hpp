// The one event query the collector asks, read back by the stand-ins of the
// Event Log API on this machine (the snapshot folder and the tests' fake).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrune::platform::host {

// N of "*[System[EventRecordID > N]]"; nullopt for any other text.
std::optional<std::int64_t> record_floor(std::u16string_view xpath);

}  // namespace kestrune::platform::host
