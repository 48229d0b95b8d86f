/*
 * Turns the JSON of a page's query into QueryOptions, and translates three enums to and from their
 * text. Decoding runs from the top down: decode_query_options_arg hands the columns to
 * decode_column_spec, which hands their filters to decode_column_filter, and at each level a table
 * of setters tells decode_record where a key's value goes. Both directions of an enum's
 * translation read the same name table, so a text that is accepted is also the text given back.
 * Nothing is kept between calls.
 */
#include "database/page_query/query_options.hpp"

#include <array>
#include <span>
#include <utility>

namespace kestrune {
namespace {

// The count is part of the table's type, so a new enumerator needs a row here and a larger count;
// without its row no text decodes to it.
constexpr VariantNames<SqlType, 4> kSqlTypes{{
    {"TEXT", SqlType::Text},
    {"INTEGER", SqlType::Integer},
    {"BOOLEAN", SqlType::Boolean},
    {"DATE", SqlType::Date},
}};

constexpr VariantNames<SortDirection, 2> kSortDirections{{
    {"ASC", SortDirection::Asc},
    {"DESC", SortDirection::Desc},
}};

constexpr VariantNames<FilterOperator, 8> kFilterOperators{{
    {"=", FilterOperator::Equal},
    {"!=", FilterOperator::NotEqual},
    {">", FilterOperator::Greater},
    {"<", FilterOperator::Less},
    {">=", FilterOperator::GreaterOrEqual},
    {"<=", FilterOperator::LessOrEqual},
    {"LIKE", FilterOperator::Like},
    {"NOT LIKE", FilterOperator::NotLike},
}};

// Scans from the top and returns the text of the first row that holds the enumerator. The view
// points at static text, so a caller may keep it. An enumerator without a row gives an empty view,
// not an error.
template <class Variant, std::size_t N>
std::string_view variant_name(const VariantNames<Variant, N>& names, Variant variant) {
    for (const auto& [text, candidate] : names)
        if (candidate == variant) return text;
    return {};
}

Decoded<ColumnFilter> decode_column_filter(const nlohmann::json& value) {
    static constexpr RecordField<ColumnFilter> fields[] = {
        {"operator", true,
         [](const nlohmann::json& v, ColumnFilter& f) {
             return store(decode_unit_variant<FilterOperator>(v, filter_operator_from_symbol), f.operator_);
         }},
        {"value", true,
         [](const nlohmann::json& v, ColumnFilter& f) -> Decoded<void> {
             // The JSON is kept as it came, with no check of its type against the operator, so
             // this setter reports no error.
             f.value = v;
             return {};
         }},
    };
    return decode_record<ColumnFilter>(value, "ColumnFilter", fields);
}

Decoded<ColumnSpec> decode_column_spec(const nlohmann::json& value) {
    // The flag is false just for the members declared std::optional, which are set through
    // store_optional and are empty until then.
    static constexpr RecordField<ColumnSpec> fields[] = {
        {"key", true, [](const nlohmann::json& v, ColumnSpec& c) { return store(decode_string(v), c.key); }},
        {"ordinal", true, [](const nlohmann::json& v, ColumnSpec& c) { return store(decode_unsigned(v), c.ordinal); }},
        {"calcColumn", true,
         [](const nlohmann::json& v, ColumnSpec& c) { return store(decode_string(v), c.calcColumn); }},
        {"selectAlias", true,
         [](const nlohmann::json& v, ColumnSpec& c) { return store(decode_string(v), c.selectAlias); }},
        {"castType", false,
         [](const nlohmann::json& v, ColumnSpec& c) {
             return store_optional(v, c.castType, [](const nlohmann::json& x) {
                 return decode_unit_variant<SqlType>(x, sql_type_from_name);
             });
         }},
        {"orderBy", false,
         [](const nlohmann::json& v, ColumnSpec& c) {
             return store_optional(v, c.orderBy, [](const nlohmann::json& x) {
                 return decode_unit_variant<SortDirection>(x, sort_direction_from_name);
             });
         }},
        {"filters", false,
         [](const nlohmann::json& v, ColumnSpec& c) {
             return store_optional(v, c.filters, [](const nlohmann::json& x) {
                 return decode_sequence<ColumnFilter>(x, decode_column_filter);
             });
         }},
    };
    return decode_record<ColumnSpec>(value, "ColumnSpec", fields);
}

}  // namespace

Decoded<SqlType> sql_type_from_name(std::string_view name) { return find_variant(kSqlTypes, name); }

Decoded<FilterOperator> filter_operator_from_symbol(std::string_view symbol) {
    return find_variant(kFilterOperators, symbol);
}

Decoded<SortDirection> sort_direction_from_name(std::string_view name) { return find_variant(kSortDirections, name); }

std::string_view sql_type_name(SqlType type) { return variant_name(kSqlTypes, type); }

std::string_view filter_operator_symbol(FilterOperator op) { return variant_name(kFilterOperators, op); }

std::string_view sort_direction_name(SortDirection direction) { return variant_name(kSortDirections, direction); }

Decoded<QueryOptions> decode_query_options_arg(const nlohmann::json& value) {
    // No bound is set on limit and offset here, nor on their sum. Code that adds them or binds
    // them as SQLite's signed integers must guard against overflow itself.
    static constexpr RecordField<QueryOptions> fields[] = {
        {"table", true, [](const nlohmann::json& v, QueryOptions& q) { return store(decode_string(v), q.table); }},
        {"columns", true,
         [](const nlohmann::json& v, QueryOptions& q) {
             return store(decode_sequence<ColumnSpec>(v, decode_column_spec), q.columns);
         }},
        {"limit", true, [](const nlohmann::json& v, QueryOptions& q) { return store(decode_unsigned(v), q.limit); }},
        {"offset", true, [](const nlohmann::json& v, QueryOptions& q) { return store(decode_unsigned(v), q.offset); }},
    };
    return decode_record<QueryOptions>(value, "QueryOptions", fields);
}

}  // namespace kestrune
