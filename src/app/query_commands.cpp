#include "app/query_commands.hpp"

#include <utility>

#include "database/alerts/alert_query.hpp"
#include "database/page_query/table_query.hpp"
#include "database/spine/pool_registry.hpp"

namespace kestrune {

CommandOutcome get_table_data(QueryOptions options, std::chrono::steady_clock::time_point asked_at) {
    // A flood of queries can keep every thread of the blocking pool busy for
    // minutes: one still queued at its deadline is answered then and dropped.
    const auto deadline = asked_at + pool_timing().connection_timeout;
    return CommandOutcome::on_blocking_pool_until(
        deadline,
        [options = std::move(options), deadline]() -> CommandResult {
            auto rows = run_table_query_blocking(options, deadline);
            if (!rows) return std::unexpected(std::move(rows.error()));
            return nlohmann::json(std::move(*rows));
        },
        "Query failed: " + turn_timed_out_text());
}

// Answered in the command's own task: a flood of page queries can fill the
// blocking pool and its queue for many seconds, and the alert window must
// not wait behind them. The query is a range search over the newest events,
// on a connection that page queries always leave to the commands.
CommandOutcome get_alert_data() {
    Result<std::vector<AlertRow>> rows = run_duplicates_query();
    if (!rows) return CommandResult(std::unexpected("Query failed: " + rows.error().text()));
    return CommandResult(nlohmann::json(*rows));
}

}  // namespace kestrune
