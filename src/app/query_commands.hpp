// The two read-only queries the pages run: the data view's table query and
// the alert window's list. Both do their database work on the runtime's pool
// for blocking work.
#pragma once

#include "app/command_outcome.hpp"
#include "database/query_options.hpp"

namespace kestrune {

// A JSON array of table rows, or "Query failed: {error}".
CommandOutcome get_table_data(QueryOptions options);

// A JSON array of alert rows, or "Query failed: {error}".
CommandOutcome get_alert_data();

}  // namespace kestrune
