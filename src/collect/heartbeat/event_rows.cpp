/*
 * Turns a converted event into a row of event_logs and decides which key it gets. A row is first
 * tried under its plain key; only when another event holds that key does the creation time join
 * it. match_stored_event asks the same question without writing. BulkWriteScope changes the
 * connection's cache, sync and checkpoint settings around such writes and puts them back in its
 * destructor.
 */
#include "collect/heartbeat/event_rows.hpp"

#include <charconv>
#include <vector>

#include <fmt/format.h>

#include "database/spine/sqlcipher.hpp"
#include "database/spine/table_data_version.hpp"
#include "database/spine/upsert.hpp"

namespace kestrune {

// Level 0 is also what convert_event_xml stores when the Level element is missing or not a number,
// so such events show as "Information".
std::string_view level_display_name(std::uint8_t level) {
    switch (level) {
        case 0: return "Information";
        case 1: return "Critical";
        case 2: return "Error";
        case 3: return "Warning";
        case 4: return "Information";
        case 5: return "Verbose";
        default: return "Unknown";
    }
}

std::string event_logs_id(const EventLogRecord& record) { return record.log_name + "_" + record.record_id; }

std::string event_logs_id_with_time(const EventLogRecord& record) {
    return event_logs_id(record) + "_" + record.time_created;
}

// std::from_chars takes a minus but no plus, so one plus is stripped first, and a minus behind it
// is refused: "+42" gives 42, "-3" gives -3, "+-3" gives nothing. Trailing characters and values
// beyond 64 bits give nothing too; write_window then stores the row without raising the mark.
std::optional<std::int64_t> parse_record_mark(std::string_view record_id) {
    const bool plus = record_id.starts_with('+');
    if (plus) record_id.remove_prefix(1);
    if (record_id.empty() || (plus && record_id.front() == '-') || record_id.front() == '+') return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(record_id.data(), record_id.data() + record_id.size(), value);
    if (ec != std::errc() || end != record_id.data() + record_id.size()) return std::nullopt;
    return value;
}

Result<std::int64_t> upsert_event_row(Connection& connection, EventLogRecord record) {
    static const std::vector<std::string> keys = {"event_logs_id"};
    std::vector<ColumnValue> row;
    row.reserve(8);
    row.push_back({"event_logs_id", event_logs_id(record)});
    // These fields are copied, not moved, because event_logs_id_with_time may still read them from
    // the record after the first upsert.
    row.push_back({"record_id", record.record_id});
    row.push_back({"time_created", record.time_created});
    row.push_back({"log_name", record.log_name});
    row.push_back({"provider_name", std::move(record.provider_name)});
    row.push_back({"level_display_name", std::string(level_display_name(record.level))});
    row.push_back({"event_id", std::to_string(record.event_id)});
    row.push_back({"message", std::move(record.message)});
    // The condition lets an existing row be updated only if its creation time matches. If
    // "System_42" is stored with time T1 and the new event has T2, nothing is written, the count
    // is 0, and the second upsert uses "System_42_T2".
    auto written = upsert_row(connection, kEventTable, keys, row, StatementReuse::Cached,
                              "event_logs.time_created IS excluded.time_created");
    if (!written || *written > 0) return written;
    row[0].value = event_logs_id_with_time(record);
    return upsert_row(connection, kEventTable, keys, row, StatementReuse::Cached);
}

Result<StoredMatch> match_stored_event(Connection& connection, const EventLogRecord& record) {
    auto query = connection.prepare_cached(
        "SELECT event_logs_id, time_created FROM event_logs WHERE event_logs_id IN (?1, ?2)");
    if (!query) return std::unexpected(query.error());
    const std::string plain = event_logs_id(record);
    const std::string with_time = event_logs_id_with_time(record);
    if (auto bound = query->bind_text(1, plain); !bound) return std::unexpected(bound.error());
    if (auto bound = query->bind_text(2, with_time); !bound) return std::unexpected(bound.error());
    StoredMatch match = StoredMatch::None;
    for (;;) {
        auto row = query->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) return match;
        // The longer key already contains the time, so finding it is enough; the plain key needs
        // its time compared. Other is returned only after the last row, since the matching row may
        // come second.
        if (query->column_text(0) == with_time || query->column_text(1) == record.time_created)
            return StoredMatch::Same;
        match = StoredMatch::Other;
    }
}

namespace {

// SQLite reads a negative cache_size as KiB and a positive one as pages, hence the minus sign
// where this is used.
constexpr std::int64_t kBulkCacheKiB = 48 * 1024;
constexpr int kBulkCheckpointPages = 16384;

std::int64_t pragma_value(Connection& connection, std::string_view name, std::int64_t fallback) {
    auto query = connection.prepare(fmt::format("PRAGMA {}", name));
    if (query && query->step().value_or(false)) return query->column_int64(0);
    return fallback;
}

}  // namespace

// The old settings are read in the initializers, before the body changes them. SQLite does not
// change synchronous inside a transaction, so the scope has to begin and end outside one.
BulkWriteScope::BulkWriteScope(Connection& connection)
    : connection_(connection),
      cache_size_(pragma_value(connection, "cache_size", -2000)),
      autocheckpoint_(automatic_checkpoint_pages(connection)),
      synchronous_(pragma_value(connection, "synchronous", 2)) {
    (void)connection_.exec(fmt::format("PRAGMA cache_size = -{}; PRAGMA synchronous = FULL", kBulkCacheKiB));
    set_automatic_checkpoint_pages(connection_, kBulkCheckpointPages);
}

BulkWriteScope::~BulkWriteScope() {
    (void)connection_.exec(fmt::format("PRAGMA cache_size = {}; PRAGMA synchronous = {}", cache_size_, synchronous_));
    set_automatic_checkpoint_pages(connection_, autocheckpoint_);
    // The smaller cache keeps what it may; the rest of the pages go now, not
    // when the pool closes the connection.
    sqlite3_db_release_memory(connection_.handle());
}

}  // namespace kestrune
