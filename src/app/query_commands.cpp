#include "app/query_commands.hpp"

#include <utility>

#include "database/alerts/alert_query.hpp"
#include "database/page_query/table_query.hpp"

namespace kestrune {

CommandOutcome get_table_data(QueryOptions options) {
    return CommandOutcome::on_blocking_pool([options = std::move(options)]() -> CommandResult {
        auto rows = run_table_query_blocking(options);
        if (!rows) return std::unexpected(std::move(rows.error()));
        return nlohmann::json(std::move(*rows));
    });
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
