/*
 * Reads one channel's events in ascending record order and turns each into UTF-8 XML. Opening a
 * reader runs the query; each call to next then takes one handle from the current batch, fetching
 * a new batch when that one is used up, and renders it. The reader ends at the first empty batch
 * or batch error and then releases its query. read_channel_events drains such a reader into one
 * list.
 */
#include "collect/heartbeat/events_read.hpp"

#include <cstdio>
#include <span>

#include <fmt/format.h>

#include "core/utf16.hpp"
#include "core/print_line.hpp"
#include "platform/os_error_text.hpp"

namespace kestrune {
namespace {

// The event as text; nothing when its render failed. A zero size gives an
// empty text, which the converter drops.
std::optional<std::string> render_event(platform::EventHandle& event, const std::string& channel,
                                        std::vector<char16_t>& buffer) {
    std::uint32_t size = 0;
    (void)event.render(platform::kEvtRenderEventXml, 0, nullptr, size);  // asks for the size
    if (size == 0) return std::string();
    // The size is in bytes but the buffer holds 16-bit units, so it is halved and rounded up: 101
    // bytes need 51 units.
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

std::expected<ChannelEventReader, ChannelReadError> ChannelEventReader::open(platform::EventLogApi& api,
                                                                             std::string channel,
                                                                             std::int64_t mark,
                                                                             std::uint32_t batch_size) {
    auto query = api.query(utf8_to_utf16(channel), utf8_to_utf16(event_query_xpath(mark)),
                           platform::kEvtQueryChannelPath | platform::kEvtQueryForwardDirection);
    if (!query)
        return std::unexpected(ChannelReadError{
            ChannelReadError::Stage::Query,
            Error(fmt::format("Failed to query channel {}: {}", channel, platform::os_error_text(query.error()))),
            query.error().hresult});
    return ChannelEventReader(std::move(channel), std::move(*query), batch_size);
}

std::expected<std::optional<std::string>, ChannelReadError> ChannelEventReader::next() {
    while (!ended_) {
        // Also true before the first fetch, when both are zero, so opening a reader fetches
        // nothing yet.
        if (next_in_batch_ == batch_.size()) {
            batch_.clear();
            next_in_batch_ = 0;
            auto batch = query_->next(batch_size_, EVENT_NEXT_TIMEOUT_MS, 0);
            if (!batch) {
                // Set for the normal end and for a failure alike. After a reported failure, later
                // calls return nothing, just as at the end of the channel, so the caller must act
                // on the error when it first comes.
                ended_ = true;
                if (batch.error().hresult == platform::kErrorNoMoreItems) break;
                query_.reset();
                return std::unexpected(ChannelReadError{
                    ChannelReadError::Stage::Batch,
                    Error(fmt::format("Failed to read batch for channel {}: {}", channel_,
                                      platform::os_error_text(batch.error()))),
                    batch.error().hresult});
            }
            // Without this stop an empty batch would send the loop straight back to fetch again.
            if (batch->empty()) {
                ended_ = true;
                break;
            }
            batch_ = std::move(*batch);
        }
        auto& event = batch_[next_in_batch_++];
        auto text = render_event(*event, channel_, buffer_);
        event.reset();  // each event is closed as soon as it is rendered
        // Only a failed render loops on to the next event; an empty text still counts as a result
        // and is returned.
        if (text) return text;
    }
    query_.reset();
    return std::nullopt;
}

std::expected<ChannelEvents, ChannelReadError> read_channel_events(platform::EventLogApi& api,
                                                                   const ChannelConfig& channel) {
    ChannelEvents result{channel.channel_name, {}, channel.hwm_record};
    auto reader = ChannelEventReader::open(api, channel.channel_name, channel.hwm_record);
    if (!reader) return std::unexpected(std::move(reader.error()));
    while (true) {
        auto text = reader->next();
        if (!text) return std::unexpected(std::move(text.error()));
        // The outer value tells failure from success, the inner one an event from the end. A
        // failure part way drops the events gathered so far.
        if (!*text) return result;
        result.events.push_back(std::move(**text));
    }
}

}  // namespace kestrune
