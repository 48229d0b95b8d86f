// What every benchmark program needs around its measurement: numbers from
// the environment, a stop with one line, the machine's load beside each
// figure, the pages' column description, and, over the event table, a fresh
// start for the next ask and a statement's plan.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_storage.hpp"
#include "database/page_query/query_options.hpp"

namespace kestrune::bench {

// The number in the environment variable `name`, or `fallback` when unset.
long env_number(const char* name, long fallback);

// Writes `what` on standard error and ends the process with 1.
[[noreturn]] void die(const std::string& what);

// The 1, 5 and 15 minute load averages, as "1.00 2.00 3.00".
std::string load_text();

// Storage ready for queries over an event table: the folder
// KESTRUNE_BENCH_STORE names, as it was filled before, or else a new one
// filled now with `rows` generated events, mixed as KESTRUNE_BENCH_EVENTS
// says (event_fill.hpp).
std::unique_ptr<BenchStorage> event_storage(long rows);

// A column as the pages describe it: its SQL, its caption and its sort.
ColumnSpec query_column(std::string calc, std::string alias, std::optional<SortDirection> order);

// A commit to event_logs that changes no value, as a collection pass makes
// one every 30 s: first through the table's pool, so its data version moves
// and no answer kept before is handed out again; then through a connection
// outside the pool, so no pooled connection (the first writer included)
// keeps a page it read before. The next ask reads as the first after a pass.
void commit_a_write();

// The engine's plan of the statement over event_logs, on standard error.
void print_plan(const std::string& title, const std::string& sql, const std::vector<nlohmann::json>& parameters);

}  // namespace kestrune::bench
