/*
 * Serves channel enumeration, event queries and log bounds from in-memory data, failing where a
 * test has asked for it. Opening a query picks the matching events of one channel and the batch
 * error that applies; the query handle then gives out event handles batch by batch, each rendering
 * its stored text. The handles refer to events and do not copy them, so events must stay at their
 * addresses while a query is open, and clearing a channel therefore sets its events aside. The
 * handles share one counter, which is back at zero once they are all destroyed.
 */
#include "fakes/fake_event_log.hpp"

#include <algorithm>
#include <cstring>

#include "core/utf16.hpp"
#include "platform/host/event_query.hpp"

namespace kestrune::testing {

platform::OsError os_error(std::uint32_t hresult, const std::string& message) {
    return platform::OsError{hresult, utf8_to_utf16(message)};
}

namespace {

// Counts itself among the open handles while it lives.
class Counted {
public:
    // The count is shared, so it stays valid for a handle that outlives the log. Copying is ruled
    // out because a copy would subtract one without having added it.
    explicit Counted(std::shared_ptr<int> open) : open_(std::move(open)) { ++*open_; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
    ~Counted() { --*open_; }

private:
    std::shared_ptr<int> open_;
};

}  // namespace

// Stands outside the unnamed namespace because FakeEventLog befriends this name in
// kestrune::testing, and the class needs the log's private enum_calls_.
class FakeChannelEnum final : public platform::ChannelEnumHandle {
public:
    explicit FakeChannelEnum(FakeEventLog& log) : log_(log), counted_(log.open_handles) {}

    platform::OsStatus next_channel_path(std::span<char16_t> buffer, std::uint32_t& used) override {
        log_.enum_buffer_sizes.push_back(static_cast<std::uint32_t>(buffer.size()));
        // Counts calls from 0, including those that fail. An injected error leaves next_ alone, so
        // the call after it goes on with the same name.
        const std::size_t call = log_.enum_calls_++;
        if (log_.enum_error_at && log_.enum_error_at->first == call)
            return std::unexpected(log_.enum_error_at->second);
        if (next_ == log_.channel_names.size())
            return std::unexpected(os_error(platform::kErrorNoMoreItems, "No more data is available.\r\n"));
        const std::u16string& name = log_.channel_names[next_];
        // The needed size counts the NUL and is set before the size check, so a caller can grow
        // its buffer and ask again: "System" needs 7 units. next_ moves only after a copy, so the
        // retry gets the same name.
        used = static_cast<std::uint32_t>(name.size() + 1);
        if (buffer.size() < name.size() + 1)
            return std::unexpected(os_error(platform::kErrorInsufficientBuffer, "The data area is too small.\r\n"));
        std::copy(name.begin(), name.end(), buffer.begin());
        buffer[name.size()] = u'\0';
        ++next_;
        return {};
    }

private:
    FakeEventLog& log_;
    Counted counted_;
    std::size_t next_ = 0;
};

namespace {

class FakeEventHandle final : public platform::EventHandle {
public:
    FakeEventHandle(const FakeEvent& event, std::shared_ptr<int> open) : event_(event), counted_(std::move(open)) {}

    platform::OsStatus render(std::uint32_t flags, std::uint32_t buffer_bytes, char16_t* buffer,
                              std::uint32_t& used_bytes) override {
        if (flags != platform::kEvtRenderEventXml)
            return std::unexpected(os_error(0x80070057, "The parameter is incorrect.\r\n"));
        // Reports a too small buffer with 0 bytes needed, whatever buffer is given, so growing it
        // does not help.
        if (event_.render == FakeEvent::Render::Empty) {
            used_bytes = 0;
            return std::unexpected(os_error(platform::kErrorInsufficientBuffer, ""));
        }
        const std::size_t needed = event_.rendered.size() * sizeof(char16_t);
        used_bytes = static_cast<std::uint32_t>(needed);
        if (buffer == nullptr || buffer_bytes < needed)
            return std::unexpected(os_error(platform::kErrorInsufficientBuffer, "The data area is too small.\r\n"));
        // Checked after the size, so a sizing call works as usual and the failure comes only once
        // the buffer is large enough.
        if (event_.render == FakeEvent::Render::Fail)
            return std::unexpected(os_error(0x80073A9A, "The event could not be rendered.\r\n"));
        std::memcpy(buffer, event_.rendered.data(), needed);
        return {};
    }

private:
    const FakeEvent& event_;
    Counted counted_;
};

class FakeQuery final : public platform::QueryHandle {
public:
    FakeQuery(FakeEventLog& log, std::string channel, std::vector<const FakeEvent*> events,
              std::optional<std::pair<std::size_t, platform::OsError>> batch_error)
        : log_(log), channel_(std::move(channel)), events_(std::move(events)), batch_error_(std::move(batch_error)),
          counted_(log.open_handles) {}

    platform::OsResult<std::vector<std::unique_ptr<platform::EventHandle>>> next(std::uint32_t count,
                                                                                 std::uint32_t timeout_ms,
                                                                                 std::uint32_t) override {
        log_.next_counts.push_back(count);
        log_.next_timeouts.push_back(timeout_ms);
        // Batches number from 1, which leaves 0 free to mean that every batch fails. A failed
        // batch takes no events: with 5 events, a count of 2 and an error at batch 2, batch 3
        // gives the third and fourth.
        ++batch_;
        if (log_.before_batch) log_.before_batch(channel_, batch_);
        if (batch_error_ && (batch_error_->first == batch_ || batch_error_->first == 0))
            return std::unexpected(batch_error_->second);
        if (next_ == events_.size())
            return std::unexpected(os_error(platform::kErrorNoMoreItems, "No more data is available.\r\n"));
        std::vector<std::unique_ptr<platform::EventHandle>> batch;
        while (next_ < events_.size() && batch.size() < count)
            batch.push_back(std::make_unique<FakeEventHandle>(*events_[next_++], log_.open_handles));
        return batch;
    }

private:
    FakeEventLog& log_;
    std::string channel_;
    std::vector<const FakeEvent*> events_;
    std::optional<std::pair<std::size_t, platform::OsError>> batch_error_;
    Counted counted_;
    std::size_t next_ = 0;
    std::size_t batch_ = 0;
};

}  // namespace

void FakeEventLog::add_event(const std::string& channel, std::int64_t record_id, const std::string& xml,
                             FakeEvent::Render render) {
    std::u16string units = utf8_to_utf16(xml);
    units.push_back(u'\0');
    channels[channel].push_back(FakeEvent{record_id, std::move(units), render});
}

platform::OsResult<std::unique_ptr<platform::ChannelEnumHandle>> FakeEventLog::open_channel_enum() {
    if (open_enum_error) return std::unexpected(*open_enum_error);
    enum_calls_ = 0;
    return std::make_unique<FakeChannelEnum>(*this);
}

platform::OsResult<std::unique_ptr<platform::QueryHandle>> FakeEventLog::query(std::u16string_view path,
                                                                               std::u16string_view xpath,
                                                                               std::uint32_t flags) {
    queries.push_back(Query{std::u16string(path), std::u16string(xpath), flags});
    const std::string name = utf16_to_utf8_lossy(path);
    if (auto error = query_errors.find(name); error != query_errors.end()) return std::unexpected(error->second);
    const auto channel = channels.find(name);
    if (channel == channels.end())
        return std::unexpected(
            os_error(platform::kErrorEvtChannelNotFound, "The specified channel could not be found.\r\n"));
    const auto floor = platform::host::record_floor(xpath);
    if (!floor)
        return std::unexpected(os_error(platform::kErrorEvtInvalidQuery, "The specified query is invalid.\r\n"));
    // Only ids above the floor match: floor 5 selects from 6 on. Pointers into the deque stay
    // valid when more events are appended, and events added later are not part of this query.
    std::vector<const FakeEvent*> selected;
    for (const FakeEvent& event : channel->second)
        if (event.record_id > *floor) selected.push_back(&event);
    std::optional<std::pair<std::size_t, platform::OsError>> batch_error;
    if (auto error = batch_errors.find(name); error != batch_errors.end()) batch_error = error->second;
    // Replaces an error set for a single batch when both are there.
    if (auto error = failing_batches.find(name); error != failing_batches.end()) batch_error = {0, error->second};
    return std::make_unique<FakeQuery>(*this, name, std::move(selected), std::move(batch_error));
}

void FakeEventLog::clear_channel(const std::string& channel) {
    // Moving a deque keeps its elements in place and a list does not move its nodes, so pointers
    // held by open queries stay valid. The clear that follows is needed since a moved-from deque
    // has no promised content.
    cleared_.push_back(std::move(channels[channel]));
    channels[channel].clear();
}

platform::OsResult<platform::LogInfo> FakeEventLog::log_info(std::u16string_view path) {
    const std::string name = utf16_to_utf8_lossy(path);
    if (auto error = log_info_errors.find(name); error != log_info_errors.end()) return std::unexpected(error->second);
    const auto channel = channels.find(name);
    if (channel == channels.end())
        return std::unexpected(
            os_error(platform::kErrorEvtChannelNotFound, "The specified channel could not be found.\r\n"));
    if (channel->second.empty()) return platform::LogInfo{};
    const auto [oldest, newest] = std::minmax_element(
        channel->second.begin(), channel->second.end(),
        [](const FakeEvent& a, const FakeEvent& b) { return a.record_id < b.record_id; });
    // The count is the span of ids, not the number of events held: ids 5 and 9 alone give oldest 5
    // and a count of 5.
    return platform::LogInfo{static_cast<std::uint64_t>(oldest->record_id),
                             static_cast<std::uint64_t>(newest->record_id - oldest->record_id + 1)};
}

}  // namespace kestrune::testing
