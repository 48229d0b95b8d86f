/*
 * Walks the system's channel enumerator path by path into one reused buffer and collects the names
 * as UTF-8.
 */
#include "collect/event_channels/enumerate_channels.hpp"

#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "core/utf16.hpp"
#include "platform/os_error_text.hpp"

namespace kestrune {

Result<std::vector<std::string>> enumerate_channels(platform::EventLogApi& api) {
    auto channels = api.open_channel_enum();
    if (!channels) return fail(fmt::format("Failed to open channel enumerator: {}", platform::os_error_text(channels.error())));

    // Grows to the size the system asks for and keeps that size for the rest.
    std::vector<char16_t> buffer(1024, u'\0');
    std::vector<std::string> names;
    for (;;) {
        std::uint32_t used = 0;
        auto next = (*channels)->next_channel_path(buffer, used);
        if (next) {
            // The length is capped to the buffer and the name then cut at its first null, so a
            // counted terminator is dropped: "System" with used 7 yields 6 units.
            std::span<const char16_t> units(buffer.data(), std::min<std::size_t>(used, buffer.size()));
            units = units.first(std::find(units.begin(), units.end(), u'\0') - units.begin());
            names.push_back(utf16_to_utf8_lossy(units));
            continue;
        }
        // Retrying only when more room is asked for makes the buffer grow each time, so this
        // branch cannot loop forever.
        if (next.error().hresult == platform::kErrorInsufficientBuffer && used > buffer.size()) {
            buffer.resize(used, u'\0');
            continue;
        }
        // The end of the list arrives as an error code; any other error drops the names gathered
        // so far.
        if (next.error().hresult == platform::kErrorNoMoreItems) return names;
        return fail(fmt::format("Error enumerating channels: {}", platform::os_error_text(next.error())));
    }
}

}  // namespace kestrune
