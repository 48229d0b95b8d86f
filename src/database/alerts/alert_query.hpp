// The alert window's once-a-second question: which serious events arrived
// lately (created in the last 15 seconds, or since shortly before the pass
// before the last began), grouped by event id, channel, message and level.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"
#include "database/spine/connection.hpp"
#include "database/spine/statement.hpp"

namespace kestrune {

struct AlertRow {
    std::string duplicates;
    std::string earliest_time;
    std::string event_id;
    std::string latest_time;
    std::string level_display_name;
    std::string log_name;
    std::string message;
};

// Exactly the seven members, every value a string, keys in sorted order.
void to_json(nlohmann::json& out, const AlertRow& row);

// The text of one result value: NULL empty, an integer in decimal, a real in
// shortest round-trip decimal without exponent ("NaN", "inf", "-inf", "-0"),
// a text as stored, a blob as lower-case hexadecimal.
std::string sql_value_to_string(const Statement& row, int column);
std::string real_to_text(double value);

// The lower bound of the stored creation times to list: 15 s before `now`,
// or before the start of the pass before the last when that is earlier
// (event_pass_starts.hpp says why), as "YYYY-MM-DDTHH:MM:SS" (UTC). Stored
// times have that form followed by a fraction and "Z", so a plain text
// comparison keeps each event whose time, cut to whole seconds, is at or
// after the bound, and lets the database search the index on the creation
// time.
std::string alert_time_bound(std::chrono::system_clock::time_point now,
                             std::optional<std::chrono::system_clock::time_point> pass_before_last = std::nullopt);

// The alert statement; its parameters are alert_time_bound and the most bytes
// of a message it reads (kStoredTextBytes). Its eighth column is the rowid of
// an event whose message is longer (the message column is then NULL).
extern const char* const ALERT_QUERY;

// Runs the alert statement on a connection of event_logs. A message longer
// than collection stores (written by another program, or an older build),
// even one over the page query's length limit, is shown as its beginning,
// cut as collection cuts texts, so the list keeps answering.
Result<std::vector<AlertRow>> read_recent_alerts(
    Connection& connection, std::chrono::system_clock::time_point now,
    std::optional<std::chrono::system_clock::time_point> pass_before_last = std::nullopt);

// On a pooled connection of event_logs, reaching back as far as the
// process's passes ask.
Result<std::vector<AlertRow>> run_duplicates_query(
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace kestrune
