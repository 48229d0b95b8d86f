#include "database/alerts/alert_query.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "core/encoding.hpp"
#include "core/time_text.hpp"
#include "core/utf16.hpp"
#include "database/alerts/event_pass_starts.hpp"
#include "database/page_query/page_query_limits.hpp"
#include "database/spine/pool_registry.hpp"
#include "database/spine/stored_text.hpp"
#include "database/spine/stored_value_head.hpp"
#include "database/spine/table_file_check.hpp"

namespace kestrune {

// A message longer than collection stores (?2; another program wrote it, or
// a build that kept events whole) is never loaded: it may be over the length
// limit, and the rows the grouping sorts must stay under it too. octet_length()
// of a value that spills out of its page reads only the record's header.
// Such an event stands alone, by its rowid, and its message is read from its
// head (read_stored_value_head) and cut as collection cuts it. The recent
// rows are materialized first, so that the grouping copies only the bounded
// message, never the stored column.
const char* const ALERT_QUERY =
    "WITH recent AS MATERIALIZED (SELECT event_id, time_created, log_name, level_display_name, "
    "CASE WHEN octet_length(message) > ?2 THEN NULL ELSE message END AS message, "
    "CASE WHEN octet_length(message) > ?2 THEN rowid END AS oversized FROM event_logs "
    "WHERE time_created >= ?1 and lower(level_display_name) in ('critical', 'error', 'warning')) "
    "SELECT event_id, max(time_created) latest_time, min(time_created) earliest_time, log_name, message, "
    "level_display_name, count(1) as duplicates, oversized FROM recent "
    "GROUP BY event_id, log_name, message, level_display_name, oversized "
    "ORDER BY max(time_created) DESC LIMIT 100;";

void to_json(nlohmann::json& out, const AlertRow& row) {
    out = nlohmann::json{
        {"duplicates", row.duplicates},
        {"earliest_time", row.earliest_time},
        {"event_id", row.event_id},
        {"latest_time", row.latest_time},
        {"level_display_name", row.level_display_name},
        {"log_name", row.log_name},
        {"message", row.message},
    };
}

std::string real_to_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[400];  // the longest fixed form of a double is about 330 characters
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, written.ptr);
}

std::string sql_value_to_string(const Statement& row, int column) {
    switch (row.column_type(column)) {
        case ColumnType::Null:
            return {};
        case ColumnType::Integer:
            return std::to_string(row.column_int64(column));
        case ColumnType::Real:
            return real_to_text(row.column_double(column));
        case ColumnType::Text:
            return row.column_text(column);
        case ColumnType::Blob:
            return hex_lower(row.column_blob(column));
    }
    return {};
}

std::string alert_time_bound(std::chrono::system_clock::time_point now,
                             std::optional<std::chrono::system_clock::time_point> pass_before_last) {
    using namespace std::chrono;
    const system_clock::time_point reach = pass_before_last ? std::min(now, *pass_before_last) : now;
    return date_time_text(floor<seconds>(reach - seconds(15)));
}

Result<std::vector<AlertRow>> read_recent_alerts(Connection& connection, std::chrono::system_clock::time_point now,
                                                 std::optional<std::chrono::system_clock::time_point> pass_before_last) {
    // A page's question like any other: it gets the same deadline.
    ScopedPageQueryLimits limits(connection.handle(), page_query_limits());
    Result<Statement> statement = connection.prepare(ALERT_QUERY);
    if (!statement) return fail(name_unreadable_table(connection.handle(), "event_logs", limits.explain(statement.error())));
    if (Status bound = statement->bind_text(1, alert_time_bound(now, pass_before_last)); !bound)
        return fail(bound.error());
    if (Status bound = statement->bind_int64(2, static_cast<std::int64_t>(kStoredTextBytes)); !bound)
        return fail(bound.error());
    std::vector<AlertRow> rows;
    std::vector<std::pair<std::size_t, std::int64_t>> oversized;  // row, rowid
    while (true) {
        Result<bool> has_row = statement->step();
        if (!has_row) return fail(name_unreadable_table(connection.handle(), "event_logs", limits.explain(has_row.error())));
        if (!*has_row) break;
        const Statement& row = *statement;
        if (row.column_type(7) == ColumnType::Integer) oversized.emplace_back(rows.size(), row.column_int64(7));
        rows.push_back(AlertRow{
            .duplicates = sql_value_to_string(row, 6),
            .earliest_time = sql_value_to_string(row, 2),
            .event_id = sql_value_to_string(row, 0),
            .latest_time = sql_value_to_string(row, 1),
            .level_display_name = sql_value_to_string(row, 5),
            .log_name = sql_value_to_string(row, 3),
            .message = sql_value_to_string(row, 4),
        });
    }
    // One byte more than is kept, so that the cut is marked.
    for (const auto& [at, rowid] : oversized) {
        auto head = read_stored_value_head(connection.handle(), "event_logs", "message", rowid, kStoredTextBytes + 1);
        if (!head) return fail(name_unreadable_table(connection.handle(), "event_logs", head.error()));
        rows[at].message = cut_stored_text(sanitize_utf8(*head));
    }
    return rows;
}

Result<std::vector<AlertRow>> run_duplicates_query(std::chrono::system_clock::time_point now) {
    auto pool = get_pool("event_logs");
    if (!pool) return fail(pool.error());
    auto connection = (*pool)->get(ConnectionUse::Command);
    if (!connection) return fail("Failed to get connection from pool: " + connection.error().text());
    return read_recent_alerts(connection->get(), now, event_pass_starts().before_last());
}

}  // namespace kestrune
