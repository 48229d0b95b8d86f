// The pieces of text every statement of a table query is written from: what
// the expressions may hold, how names are quoted and the filters written, and
// which expressions are aggregates.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/page_query/query_options.hpp"

namespace kestrune {

// A column whose upper-cased expression contains one of these is not grouped.
inline constexpr std::array<std::string_view, 7> AGGREGATE_MARKERS{
    "COUNT(", "SUM(", "AVG(", "MIN(", "MAX(", "ROW_NUMBER(", "ROWID",
};

// No ";" that could end the statement, no comment that could hide text, no NUL.
bool is_safe_calc_column(std::string_view expression);

// Whether the expression holds one of the AGGREGATE_MARKERS after full
// Unicode upper-casing.
bool is_aggregate(std::string_view calc_column);

// count(1) or count(*), apart from ASCII case and surrounding blanks.
bool is_row_count(std::string_view calc_column);

// "rowid" apart from ASCII case and surrounding blanks.
bool is_plain_rowid(std::string_view calc_column);

// In a grouped query a plain rowid column shows the largest rowid of its
// group, written so; the group's other columns then show that row's values.
// Any row's would do, but one rule for every plan keeps a group's Rowid (and
// its values where a collation merges different texts) the same on every
// page and scroll, whichever plan answered.
inline constexpr std::string_view kNewestRowid = "max(rowid)";

// Whether the query's plain rowid columns are written as kNewestRowid: in a
// grouped query, unless another column's alias is "rowid", which a sort by
// "rowid" would name instead of the row's id.
bool shows_newest_rowid(const QueryOptions& options, bool grouped);

// The expression is `lower` apart from ASCII case and surrounding blanks.
bool equals_ignoring_case_and_blanks(std::string_view text, std::string_view lower);

// The expression without surrounding blanks when that is a plain name
// (ASCII letters, digits and "_"), which may name a column; none otherwise.
std::optional<std::string> plain_name(std::string_view expression);

// The name in double quotes, each double quote in it doubled.
std::string quote_name(std::string_view name);

std::string lower_ascii(std::string_view text);

// The pages' unsigned limit and offset, clamped to what SQLite's signed
// parameters hold: a huge offset then skips everything instead of wrapping
// round to a negative number, which SQLite would read as no offset.
std::int64_t clamp_to_int64(std::uint64_t value);

std::string join(const std::vector<std::string>& parts, std::string_view separator);

// "({expression} {operator} ?)" for one filter.
std::string filter_condition(std::string_view expression, FilterOperator op);

// The column's filters as one WHERE term, "(" the conditions joined by
// " OR " ")", their values appended to `parameters`; none without filters.
std::optional<std::string> where_term(const ColumnSpec& column, std::vector<nlohmann::json>& parameters);

}  // namespace kestrune
