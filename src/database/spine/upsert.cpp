/*
 * Turns a row of column values into one INSERT ... ON CONFLICT statement and runs it. upsert_row
 * checks every name, has upsert_statement build the text, prepares it, binds the values and
 * executes it, in that order. Names become part of the SQL text and so must pass the identifier
 * check first, while values travel only as bound parameters. Errors from preparing and executing
 * go through name_unreadable_table, so that a damaged file is reported as such.
 */
#include "database/spine/upsert.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "database/spine/table_file_check.hpp"

namespace kestrune {

namespace {

Status check_identifiers(std::string_view table, const std::vector<std::string>& key_columns,
                         const std::vector<ColumnValue>& values) {
    auto check = [](std::string_view name) -> Status {
        if (!is_sql_identifier(name)) return fail(fmt::format("invalid SQL identifier '{}'", name));
        return {};
    };
    if (auto ok = check(table); !ok) return ok;
    for (const auto& key : key_columns)
        if (auto ok = check(key); !ok) return ok;
    for (const auto& value : values)
        if (auto ok = check(value.column); !ok) return ok;
    return {};
}

}  // namespace

// Plain ASCII ranges, independent of the locale: "_row1" passes, while "1row", "a-b" and the empty
// name do not. SQL keywords pass too, and the statement text does not quote them.
bool is_sql_identifier(std::string_view name) {
    if (name.empty()) return false;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letter(name.front())) return false;
    return std::all_of(name.begin() + 1, name.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

std::string upsert_statement(std::string_view table, const std::vector<std::string>& key_columns,
                             const std::vector<ColumnValue>& values, std::string_view update_when) {
    std::string columns, placeholders, assignments;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string& column = values[i].column;
        if (i > 0) {
            columns += ", ";
            placeholders += ", ";
        }
        columns += column;
        // Parameters are numbered from 1 in the order of the values, which is the numbering the
        // bind loop in upsert_row relies on.
        placeholders += fmt::format("?{}", i + 1);
        // Key columns are left out of the update because they already equal the stored ones on a
        // conflict. The comparison is exact, so a key must be spelled the same in both lists.
        if (std::find(key_columns.begin(), key_columns.end(), column) == key_columns.end()) {
            if (!assignments.empty()) assignments += ", ";
            assignments += fmt::format("{0} = excluded.{0}", column);
        }
    }
    // With key id and values for id and name this gives "INSERT INTO t (id, name) VALUES (?1, ?2)
    // ON CONFLICT (id) DO UPDATE SET name = excluded.name".
    std::string action = assignments.empty() ? "DO NOTHING" : "DO UPDATE SET " + assignments;
    // DO NOTHING takes no WHERE, so the condition is dropped when there is nothing to update.
    if (!assignments.empty() && !update_when.empty()) action += fmt::format(" WHERE {}", update_when);
    return fmt::format("INSERT INTO {} ({}) VALUES ({}) ON CONFLICT ({}) {}", table, columns, placeholders,
                       fmt::join(key_columns, ", "), action);
}

Result<std::int64_t> upsert_row(Connection& connection, std::string_view table,
                                const std::vector<std::string>& key_columns, const std::vector<ColumnValue>& values,
                                StatementReuse reuse, std::string_view update_when) {
    // Tested before the keys, so an empty row succeeds even without key columns.
    if (values.empty()) return 0;
    if (key_columns.empty())
        return fail(fmt::format("Primary key columns required for upsert on table '{}'", table));
    auto failed = [&](Error cause) { return fail(fmt::format("Failed to upsert row into '{}'", table), std::move(cause)); };
    if (auto names = check_identifiers(table, key_columns, values); !names) return failed(names.error());

    std::string sql = upsert_statement(table, key_columns, values, update_when);
    auto statement = reuse == StatementReuse::Cached ? connection.prepare_cached(sql) : connection.prepare(sql);
    if (!statement) return failed(name_unreadable_table(connection.handle(), table, statement.error()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (auto bound = statement->bind_value(static_cast<int>(i + 1), values[i].value); !bound)
            return failed(bound.error());
    }
    auto changed = statement->execute();
    if (!changed) return failed(name_unreadable_table(connection.handle(), table, changed.error()));
    return *changed;
}

}  // namespace kestrune
