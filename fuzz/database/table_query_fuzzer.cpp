// Arbitrary column expressions, aliases and filters against a table query on
// an in-memory database that also holds a table the query must never reach.
// Input: lines "calc", "alias", "filter value" repeated per column.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "database/spine/connection.hpp"
#include "database/spine/sqlcipher.hpp"
#include "database/page_query/table_query.hpp"

namespace {

using namespace kestrune;

constexpr std::string_view kSecret = "secret-value-never-read";

Connection& database() {
    static Connection db = [] {
        auto opened = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!opened) std::abort();
        for (int option : {SQLITE_DBCONFIG_DQS_DDL, SQLITE_DBCONFIG_DQS_DML})
            sqlite3_db_config(opened->handle(), option, 0, nullptr);
        const std::string setup =
            "CREATE TABLE event_logs (event_logs_id TEXT PRIMARY KEY, log_name TEXT, event_id INTEGER, message TEXT);"
            "INSERT INTO event_logs VALUES ('1', 'System', 7000, 'started'), ('2', 'Application', 1000, NULL);"
            "CREATE TABLE secrets (value TEXT); INSERT INTO secrets VALUES ('" + std::string(kSecret) + "');";
        if (!opened->exec(setup)) std::abort();
        return std::move(*opened);
    }();
    return db;
}

std::string count_of(Connection& db, const char* sql) {
    auto statement = db.prepare(sql);
    if (!statement || !statement->step().value_or(false)) std::abort();
    return statement->column_text(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A query may echo its own texts (aliases, or filter values through "?"),
    // so the secret must come from the other table to count as a leak.
    if (std::string_view(reinterpret_cast<const char*>(data), size).find(kSecret) != std::string_view::npos) return 0;
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') lines.emplace_back();
        else lines.back() += static_cast<char>(data[i]);
    }
    QueryOptions options{"event_logs", {}, 25, 0};
    for (std::size_t i = 0; i + 1 < lines.size() && options.columns.size() < 8; i += 3) {
        ColumnSpec column;
        column.calcColumn = lines[i];
        column.selectAlias = lines[i + 1];
        if (i + 2 < lines.size()) column.filters = std::vector<ColumnFilter>{{FilterOperator::Like, lines[i + 2]}};
        column.orderBy = (i / 3) % 2 ? SortDirection::Desc : SortDirection::Asc;
        options.columns.push_back(std::move(column));
    }
    const auto statement = build_table_query_statement(options, "event_logs");
    if (!statement) return 0;

    Connection& db = database();
    const auto rows = execute_table_query(db, *statement, "event_logs");
    if (rows) {
        for (const TableRow& row : *rows)
            for (const auto& value : row)
                if (value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).find(kSecret) !=
                    std::string::npos)
                    std::abort();  // another table was read
    }
    // Nothing was changed: two tables and the key index of event_logs.
    if (count_of(db, "SELECT count(*) FROM sqlite_master") != "3" ||
        count_of(db, "SELECT count(*) FROM secrets") != "1" || count_of(db, "SELECT count(*) FROM event_logs") != "2")
        std::abort();
    return 0;
}
