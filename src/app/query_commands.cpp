#include "app/query_commands.hpp"

#include <utility>

#include "database/alert_query.hpp"
#include "database/table_query.hpp"

namespace kestrune {

CommandOutcome get_table_data(QueryOptions options) {
    return CommandOutcome::on_blocking_pool([options = std::move(options)]() -> CommandResult {
        auto rows = run_table_query_blocking(options);
        if (!rows) return std::unexpected(std::move(rows.error()));
        return nlohmann::json(std::move(*rows));
    });
}

CommandOutcome get_alert_data() {
    return CommandOutcome::on_blocking_pool([]() -> CommandResult {
        Result<std::vector<AlertRow>> rows = run_duplicates_query();
        if (!rows) return std::unexpected("Query failed: " + rows.error().text());
        return nlohmann::json(*rows);
    });
}

}  // namespace kestrune
