#include "database/indexes/table_indexes.hpp"

#include <algorithm>

#include "database/indexes/repeated_events.hpp"
#include "database/spine/sqlcipher.hpp"

namespace kestrune {

bool same_sql_name(std::string_view a, std::string_view b) {
    // The lengths are compared first because sqlite3_strnicmp looks at no more than the given
    // count: without that, "time" would equal "time_created".
    return a.size() == b.size() && sqlite3_strnicmp(a.data(), b.data(), static_cast<int>(a.size())) == 0;
}

std::vector<TableColumn> table_columns(Connection& connection, std::string_view table) {
    std::vector<TableColumn> columns;
    auto statement = connection.prepare_cached("SELECT name, type, pk FROM pragma_table_info(?1)");
    if (!statement || !statement->bind_text(1, table)) return columns;
    // A failed step ends the loop just as the last row does, so an error can leave the list empty
    // or short. pk is the column's position in the key counted from 1, and 0 outside it.
    while (statement->step().value_or(false))
        columns.push_back({statement->column_text(0), statement->column_text(1), statement->column_int64(2) != 0});
    return columns;
}

std::vector<TableIndex> table_indexes(Connection& connection, std::string_view table) {
    std::vector<TableIndex> indexes;
    // One row comes back per key column; key = 1 leaves out the rowid and other columns that
    // SQLite appends. The sort keeps an index's rows together and in key order, which the grouping
    // by back() below depends on.
    auto statement = connection.prepare_cached(
        "SELECT list.name, list.\"unique\", list.partial, info.name, info.desc, info.coll "
        "FROM pragma_index_list(?1) AS list, pragma_index_xinfo(list.name) AS info WHERE info.key = 1 "
        "ORDER BY list.name, info.seqno");
    if (!statement || !statement->bind_text(1, table)) return indexes;
    while (statement->step().value_or(false)) {
        const std::string name = statement->column_text(0);
        if (indexes.empty() || indexes.back().name != name)
            indexes.push_back({name, {}, statement->column_int64(2) == 0, statement->column_int64(1) != 0});
        TableIndex& index = indexes.back();
        // plain starts out as "not partial", and a single key in another collation clears it for
        // the whole index.
        if (!same_sql_name(statement->column_text(5), "BINARY")) index.plain = false;
        index.keys.emplace_back(statement->column_type(3) == ColumnType::Null ? "" : statement->column_text(3),
                                statement->column_int64(4) != 0);
    }
    return indexes;
}

TableFacts read_table_facts(Connection& connection, std::string_view table) {
    // These are separate reads, so a schema change may fall between them unless the caller holds a
    // transaction.
    return {table_columns(connection, table), table_indexes(connection, table), has_repeated_events(connection, table)};
}

// Unlike the list readers above, this passes errors on, so a failed read is not taken for a free
// name.
Result<bool> is_schema_name_taken(Connection& connection, std::string_view name) {
    auto statement = connection.prepare("SELECT 1 FROM sqlite_master WHERE name = ?1 COLLATE NOCASE");
    if (!statement) return fail(statement.error());
    if (Status bound = statement->bind_text(1, name); !bound) return fail(bound.error());
    return statement->step();
}

}  // namespace kestrune
