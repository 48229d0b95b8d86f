#include "database/table_indexes.hpp"

#include <algorithm>
#include <map>

namespace kestrune {
namespace {

// Folds ASCII letters only, as SQLite does for names. The size test comes first because std::equal
// reads as many characters of b as a has.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

struct IndexKeys {
    bool usable = true;  // a whole-table index of plain ascending columns in the default collation
    std::vector<std::string> columns;
};

}  // namespace

std::vector<std::string> table_columns(Connection& connection, std::string_view table) {
    std::vector<std::string> columns;
    auto statement = connection.prepare("SELECT name FROM pragma_table_info(?1)");
    if (!statement || !statement->bind_text(1, table)) return columns;
    while (statement->step().value_or(false)) columns.push_back(statement->column_text(0));
    return columns;
}

std::optional<std::string> index_over_columns(Connection& connection, std::string_view table,
                                              const std::vector<std::string>& columns) {
    // One row for each key column of each index, in key order. The condition info.key = 1 drops
    // the trailing columns that SQLite stores in an index without sorting by them, such as the
    // rowid.
    auto statement = connection.prepare(
        "SELECT list.name, list.partial, info.name, info.desc, info.coll FROM pragma_index_list(?1) AS list, "
        "pragma_index_xinfo(list.name) AS info WHERE info.key = 1 ORDER BY list.name, info.seqno");
    if (!statement || !statement->bind_text(1, table)) return std::nullopt;
    std::map<std::string, IndexKeys> indexes;
    while (statement->step().value_or(false)) {
        // The first row of an index creates its entry as usable; one unsuitable key column then
        // rules out the whole index for good.
        IndexKeys& keys = indexes[statement->column_text(0)];
        // An expression key has no name.
        if (statement->column_int64(1) != 0 || statement->column_type(2) == ColumnType::Null ||
            statement->column_int64(3) != 0 || !equal_ignoring_case(statement->column_text(4), "BINARY"))
            keys.usable = false;
        keys.columns.push_back(statement->column_text(2));
    }
    for (const auto& [name, keys] : indexes) {
        // Order and number must both agree: an index over (a, b) serves the request A, b but not
        // b, a or a alone. Among several matches the map's order yields the first by name.
        if (keys.usable && std::equal(keys.columns.begin(), keys.columns.end(), columns.begin(), columns.end(),
                                      equal_ignoring_case))
            return name;
    }
    return std::nullopt;
}

bool is_schema_name_taken(Connection& connection, std::string_view name) {
    auto statement = connection.prepare("SELECT 1 FROM sqlite_master WHERE name = ?1 COLLATE NOCASE");
    if (!statement || !statement->bind_text(1, name)) return true;
    // A row means taken and no row means free; a failed step counts as taken, so a name is called
    // free only when the query really found nothing.
    return statement->step().value_or(true);
}

}  // namespace kestrune
