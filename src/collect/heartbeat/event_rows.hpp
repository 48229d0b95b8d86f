// The event_logs row of a converted event, and its keyed upsert.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "collect/heartbeat/events_conv.hpp"
#include "core/result.hpp"
#include "database/spine/connection.hpp"

namespace kestrune {

inline constexpr std::string_view kEventTable = "event_logs";

// "Critical", "Error", "Warning", "Information" (0 and 4), "Verbose", else "Unknown".
std::string_view level_display_name(std::uint8_t level);

// "{log_name}_{record_id}": an event read again finds its row.
std::string event_logs_id(const EventLogRecord& record);

// "{log_name}_{record_id}_{time_created}": the key of an event whose plain
// key holds another event of the same channel, created at another time. A
// log's record ids begin again when it is cleared, so a new record may meet
// an old one's number; both rows stay.
std::string event_logs_id_with_time(const EventLogRecord& record);

// The record number as a mark: an optional sign, then decimal digits only.
std::optional<std::int64_t> parse_record_mark(std::string_view record_id);

// Upserts the record's row, all eight values bound as text; the record's
// texts are moved into the row. The row is keyed by event_logs_id and
// updated in place when that row holds the same event (the same creation
// time); when it holds another, the row is keyed by event_logs_id_with_time.
// Rows stored before keep their keys. The connection keeps the prepared
// statements for the next row.
Result<std::int64_t> upsert_event_row(Connection& connection, EventLogRecord record);

// How the store holds an event: the same event under either of its keys,
// another event (created at another time) under its plain key, or no row of
// its keys.
enum class StoredMatch { Same, Other, None };
Result<StoredMatch> match_stored_event(Connection& connection, const EventLogRecord& record);

// While it lives, the connection writes in bulk: a 48 MiB page cache (most of
// a pass's peak memory; less slows the writes of a large log) and a
// checkpoint every 64 MiB of log rather than every 4 MiB, so that pages
// written by several chunks reach the database file once. Every commit is
// synced to the disk before it returns (synchronous FULL, one sync per
// window), whatever the connection's own setting: the marks that follow live
// in another file, and must never outlive the rows they cover when a power
// loss tears the log. The connection's own settings come back afterwards,
// and the cache's pages are freed.
class BulkWriteScope {
public:
    explicit BulkWriteScope(Connection& connection);
    BulkWriteScope(const BulkWriteScope&) = delete;
    BulkWriteScope& operator=(const BulkWriteScope&) = delete;
    ~BulkWriteScope();

private:
    Connection& connection_;
    std::int64_t cache_size_ = -2000;
    int autocheckpoint_ = 1000;
    std::int64_t synchronous_ = 2;
};

}  // namespace kestrune
