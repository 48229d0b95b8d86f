// An in-memory event log with fault injection, for tests and benchmarks.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/event_log.hpp"

namespace kestrune::testing {

struct FakeEvent {
    std::int64_t record_id = 0;
    std::u16string rendered;  // exactly what a render hands back, NUL included
    enum class Render { Ok, Fail, Empty } render = Render::Ok;
};

class FakeEventLog final : public platform::EventLogApi {
public:
    // What the system reports as channels (raw units, so tests can give
    // names of any length) and what enumeration does.
    std::vector<std::u16string> channel_names;
    std::optional<platform::OsError> open_enum_error;
    std::optional<std::pair<std::size_t, platform::OsError>> enum_error_at;  // fails the n-th call (0-based)

    // Events by channel, in record order; a channel missing here fails its
    // query as unknown. Open queries keep the events they selected.
    std::map<std::string, std::deque<FakeEvent>> channels;
    std::map<std::string, platform::OsError> query_errors;
    std::map<std::string, std::pair<std::size_t, platform::OsError>> batch_errors;  // fails batch k (1-based)
    std::map<std::string, platform::OsError> failing_batches;                      // fails every batch
    std::map<std::string, platform::OsError> log_info_errors;
    // Called before each batch of a query is handed out, with the channel and
    // the batch's number (from 1): a test may change the log there.
    std::function<void(const std::string& channel, std::size_t batch)> before_batch;

    // What was asked.
    struct Query {
        std::u16string path, xpath;
        std::uint32_t flags;
    };
    std::vector<Query> queries;
    std::vector<std::uint32_t> enum_buffer_sizes;
    std::vector<std::uint32_t> next_counts, next_timeouts;
    std::shared_ptr<int> open_handles = std::make_shared<int>(0);

    // Adds an event rendered as `xml` (UTF-8) with the trailing NUL the system writes.
    void add_event(const std::string& channel, std::int64_t record_id, const std::string& xml,
                   FakeEvent::Render render = FakeEvent::Render::Ok);

    platform::OsResult<std::unique_ptr<platform::ChannelEnumHandle>> open_channel_enum() override;
    // Removes every event of the channel, as clearing a log does; its
    // record ids then begin again wherever the test adds new ones.
    void clear_channel(const std::string& channel);

    platform::OsResult<std::unique_ptr<platform::QueryHandle>> query(std::u16string_view path,
                                                                     std::u16string_view xpath,
                                                                     std::uint32_t flags) override;
    // The oldest and the newest record id of the channel's events span the log.
    platform::OsResult<platform::LogInfo> log_info(std::u16string_view path) override;

private:
    std::size_t enum_calls_ = 0;
    std::list<std::deque<FakeEvent>> cleared_;  // still read by queries opened before the clear
    friend class FakeChannelEnum;
};

platform::OsError os_error(std::uint32_t hresult, const std::string& message);

}  // namespace kestrune::testing
