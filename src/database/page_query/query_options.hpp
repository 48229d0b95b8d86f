// A table query as the pages send it: which table, which columns (with their
// filters and sort), and which slice of the rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_decode.hpp"

namespace kestrune {

// The pages' display type of a column; carried but not read by the engine.
enum class SqlType { Text, Integer, Boolean, Date };

enum class SortDirection { Asc, Desc };

// Each operator's symbol is also the SQL text that the query engine writes.
enum class FilterOperator { Equal, NotEqual, Greater, Less, GreaterOrEqual, LessOrEqual, Like, NotLike };

struct ColumnFilter {
    FilterOperator operator_ = FilterOperator::Equal;
    nlohmann::json value;  // any JSON value, null included; bound as a parameter
};

struct ColumnSpec {
    std::string key;
    std::uint64_t ordinal = 0;
    std::string calcColumn;
    std::string selectAlias;
    std::optional<SqlType> castType;
    std::optional<SortDirection> orderBy;
    std::optional<std::vector<ColumnFilter>> filters;  // absent behaves as empty
};

struct QueryOptions {
    std::string table;
    std::vector<ColumnSpec> columns;
    std::uint64_t limit = 0;
    std::uint64_t offset = 0;
};

// Exact, case-sensitive variant names; otherwise the "unknown variant" text.
Decoded<SqlType> sql_type_from_name(std::string_view name);
Decoded<FilterOperator> filter_operator_from_symbol(std::string_view symbol);
Decoded<SortDirection> sort_direction_from_name(std::string_view name);

std::string_view sql_type_name(SqlType type);
std::string_view filter_operator_symbol(FilterOperator op);
std::string_view sort_direction_name(SortDirection direction);

// The value found under "options" (object or array form) -> a query, or the
// text of the first problem met.
Decoded<QueryOptions> decode_query_options_arg(const nlohmann::json& value);

}  // namespace kestrune
