#include "collect/heartbeat/events_read.hpp"

#include <cstdio>
#include <span>

#include <fmt/format.h>

#include "core/utf16.hpp"
#include "database/print_line.hpp"
#include "platform/os_error_text.hpp"

namespace kestrune {
namespace {

// The event as text; nothing when its render failed. A zero size gives an
// empty text, which the converter drops. `buffer` is reused from event to event.
std::optional<std::string> render_event(platform::EventHandle& event, const std::string& channel,
                                        std::vector<char16_t>& buffer) {
    std::uint32_t size = 0;
    (void)event.render(platform::kEvtRenderEventXml, 0, nullptr, size);  // asks for the size
    if (size == 0) return std::string();
    buffer.assign((static_cast<std::size_t>(size) + 1) / 2, u'\0');
    std::uint32_t used = 0;
    if (auto rendered = event.render(platform::kEvtRenderEventXml, size, buffer.data(), used); !rendered) {
        print_line(stderr, fmt::format("[events_read] Failed to render an event for {}: {}", channel,
                                       platform::os_error_text(rendered.error())));
        return std::nullopt;
    }
    std::span<const char16_t> units(buffer);
    if (!units.empty() && units.back() == u'\0') units = units.first(units.size() - 1);
    return utf16_to_utf8_lossy(units);
}

}  // namespace

std::string event_query_xpath(std::int64_t mark) { return fmt::format("*[System[EventRecordID > {}]]", mark); }

std::expected<ChannelEvents, ChannelReadError> read_channel_events(platform::EventLogApi& api,
                                                                   const ChannelConfig& channel) {
    ChannelEvents result{channel.channel_name, {}, channel.hwm_record};
    auto query = api.query(utf8_to_utf16(channel.channel_name), utf8_to_utf16(event_query_xpath(channel.hwm_record)),
                           platform::kEvtQueryChannelPath | platform::kEvtQueryForwardDirection);
    if (!query)
        return std::unexpected(ChannelReadError{
            ChannelReadError::Stage::Query,
            Error(fmt::format("Failed to query channel {}: {}", channel.channel_name,
                              platform::os_error_text(query.error())))});
    std::vector<char16_t> buffer;
    for (;;) {
        auto batch = (*query)->next(EVENT_BATCH_SIZE, EVENT_NEXT_TIMEOUT_MS, 0);
        if (!batch) {
            if (batch.error().hresult == platform::kErrorNoMoreItems) break;
            return std::unexpected(ChannelReadError{
                ChannelReadError::Stage::Batch,
                Error(fmt::format("Failed to read batch for channel {}: {}", channel.channel_name,
                                  platform::os_error_text(batch.error())))});
        }
        if (batch->empty()) break;
        for (auto& event : *batch) {
            if (auto text = render_event(*event, channel.channel_name, buffer)) result.events.push_back(std::move(*text));
            event.reset();  // each event is closed as soon as it is rendered
        }
    }
    return result;
}

}  // namespace kestrune
