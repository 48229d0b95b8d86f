// The two read-only queries the pages run: the data view's table query, whose
// database work runs on the runtime's pool for blocking work, and the alert
// window's list, answered in the command's task.
#pragma once

#include <chrono>

#include "app/command_outcome.hpp"
#include "database/page_query/query_options.hpp"

namespace kestrune {

// A JSON array of table rows, or "Query failed: {error}". The query's whole
// wait for its turn (a thread of the blocking pool, room among the answers in
// flight, a connection) is at most the pool's checkout time from the ask.
CommandOutcome get_table_data(QueryOptions options, std::chrono::steady_clock::time_point asked_at);

// A JSON array of alert rows, or "Query failed: {error}".
CommandOutcome get_alert_data();

}  // namespace kestrune
