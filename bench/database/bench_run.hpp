// What every benchmark program needs around its measurement: numbers from
// the environment, a stop with one line, the machine's load beside each
// figure, and the pages' column description.
#pragma once

#include <memory>
#include <optional>
#include <string>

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
// filled now with `rows` generated events.
std::unique_ptr<BenchStorage> event_storage(long rows);

// A column as the pages describe it: its SQL, its caption and its sort.
ColumnSpec query_column(std::string calc, std::string alias, std::optional<SortDirection> order);

}  // namespace kestrune::bench
